// Each line of the text table is a row and each TAB-separated number a
// cell. The value goes into LibreOffice's sdval attribute with its comma
// turned back into a point, and sdnum names English (USA) as the language
// that value is read in: without sdnum Calc reads it in the user's
// language, where "12.549" is twelve thousand.
#include "export/htmltable.h"

#include <cstring>

namespace {

constexpr char TAB = 9;
constexpr char CR = 13;
constexpr char LF = 10;

constexpr const char* DOCUMENT_START =
    "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"></head><body><table>\r\n";
constexpr const char* DOCUMENT_END = "</table></body></html>\r\n";
constexpr const char* ROW_START = "<tr>";
constexpr const char* ROW_END = "</tr>\r\n";
constexpr const char* CELL_START = "<td sdval=\"";
constexpr const char* CELL_VALUE_END = "\" sdnum=\"1033;\">";  // 1033: English (USA)
constexpr const char* CELL_END = "</td>";

// The document so far: written to out when there is one, counted always.
struct HTML_WRITER {
    char* out;
    int length;
};

void Put(HTML_WRITER* writer, const char* bytes, int count) {
    if (writer->out) std::memcpy(writer->out + writer->length, bytes, size_t(count));
    writer->length += count;
}

void Put(HTML_WRITER* writer, const char* text) {
    Put(writer, text, int(std::strlen(text)));
}

// One number of the text as a cell. The table's numbers are "%g" numbers
// (digits, sign, comma, exponent), none of whose characters mean anything
// to HTML, so they go in unescaped.
void PutCell(HTML_WRITER* writer, const char* number, int count) {
    Put(writer, CELL_START);
    for (int k = 0; k < count; ++k) {
        const char c = number[k] == ',' ? '.' : number[k];
        Put(writer, &c, 1);
    }
    Put(writer, CELL_VALUE_END);
    Put(writer, number, count);
    Put(writer, CELL_END);
}

}  // namespace

int WriteHtmlTable(char* out, const char* text, int length) {
    HTML_WRITER writer{out, 0};
    Put(&writer, DOCUMENT_START);
    int at = 0;
    while (at < length) {
        int lineEnd = at;
        while (lineEnd < length && text[lineEnd] != CR && text[lineEnd] != LF) ++lineEnd;
        Put(&writer, ROW_START);
        for (int field = at; field <= lineEnd;) {
            int fieldEnd = field;
            while (fieldEnd < lineEnd && text[fieldEnd] != TAB) ++fieldEnd;
            PutCell(&writer, text + field, fieldEnd - field);
            field = fieldEnd + 1;
        }
        Put(&writer, ROW_END);
        at = lineEnd;
        if (at < length && text[at] == CR) ++at;
        if (at < length && text[at] == LF) ++at;
    }
    Put(&writer, DOCUMENT_END);
    return writer.length;
}
