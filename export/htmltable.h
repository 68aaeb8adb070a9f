// The text table again as an HTML table, the form in which spreadsheets
// take numbers whatever their language: every number of the text becomes
// a cell that shows it as the text has it and carries its value with a
// decimal point, which LibreOffice Calc reads as the value itself.
#pragma once

// The registered clipboard format the table goes under as a bare HTML
// document, which the clipboard offers other programs as text/html. The
// name is Windows' one of HTML on the clipboard, but these bytes carry none
// of the Version and StartHTML header that Windows programs put before the
// document under it.
constexpr const char* HTML_DOCUMENT_FORMAT_NAME = "HTML Format";

// Writes the HTML document of the text table text[0 .. length) (lines of
// TAB-separated numbers, each line ended by CR LF, decimal commas) into
// out and returns its bytes, without a terminator; with out nullptr only
// counts them.
int WriteHtmlTable(char* out, const char* text, int length);
