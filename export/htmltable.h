// The text table again as an HTML table, the form in which spreadsheets
// take numbers whatever their language: every number of the text becomes
// a cell that shows it as the text has it and carries its value with a
// decimal point, which LibreOffice Calc reads as the value itself.
#pragma once

// The name of the clipboard format the table goes under.
constexpr const char* HTML_FORMAT_NAME = "HTML Format";

// Writes the HTML document of the text table text[0 .. length) (lines of
// TAB-separated numbers, each line ended by CR LF, decimal commas) into
// out and returns its bytes, without a terminator; with out nullptr only
// counts them.
int WriteHtmlTable(char* out, const char* text, int length);
