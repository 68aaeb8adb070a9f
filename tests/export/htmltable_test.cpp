// The HTML form of the text table, byte for byte: a row per line, a cell
// per number that shows the text's number and carries it with a decimal
// point in sdval, read as English (USA) through sdnum; counting gives the
// bytes that writing gives.
#include "export/htmltable.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string Html(const std::string& text) {
    const int length = WriteHtmlTable(nullptr, text.data(), int(text.size()));
    std::string html(size_t(length) + 1, '#');
    EXPECT_EQ(WriteHtmlTable(html.data(), text.data(), int(text.size())), length);
    EXPECT_EQ(html.back(), '#') << "written past the counted length";
    html.pop_back();
    return html;
}

const std::string START =
    "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"></head><body><table>\r\n";
const std::string END = "</table></body></html>\r\n";

TEST(HtmlTableTest, EachNumberACellWithItsValueInPoints) {
    const struct {
        const char* text;
        const char* rows;
    } cases[] = {
        {"", ""},
        {"0\t0\r\n", "<tr><td sdval=\"0\" sdnum=\"1033;\">0</td><td sdval=\"0\" sdnum=\"1033;\">0</td></tr>\r\n"},
        {"0,100098\t5,72549\r\n",
         "<tr><td sdval=\"0.100098\" sdnum=\"1033;\">0,100098</td>"
         "<td sdval=\"5.72549\" sdnum=\"1033;\">5,72549</td></tr>\r\n"},
        {"99,9977\t-9,96078\t0,025098\r\n1,00098e-06\t-0,0247059\t12,549\r\n",
         "<tr><td sdval=\"99.9977\" sdnum=\"1033;\">99,9977</td>"
         "<td sdval=\"-9.96078\" sdnum=\"1033;\">-9,96078</td>"
         "<td sdval=\"0.025098\" sdnum=\"1033;\">0,025098</td></tr>\r\n"
         "<tr><td sdval=\"1.00098e-06\" sdnum=\"1033;\">1,00098e-06</td>"
         "<td sdval=\"-0.0247059\" sdnum=\"1033;\">-0,0247059</td>"
         "<td sdval=\"12.549\" sdnum=\"1033;\">12,549</td></tr>\r\n"},
        // a last line without its CR LF is a row all the same
        {"1\t2", "<tr><td sdval=\"1\" sdnum=\"1033;\">1</td><td sdval=\"2\" sdnum=\"1033;\">2</td></tr>\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Html(c.text), START + c.rows + END) << c.text;
    }
}

}  // namespace
