// The text export as another program reads it from the clipboard: the exact
// bytes of the example lines, 1000 CR LF lines, the whole of a long "CH 12"
// table, "No Memory" leaving everything as it was, the same bytes under
// locales with other decimal signs, and the same numbers beside them as an
// HTML table.
#include "export/textcopy.h"

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"
#include "tests/display/number_locales.h"
#include "tests/export/table_lines.h"

namespace {

constexpr double TEN_MS = 0.01;             // seconds per division
constexpr double TENTH_US = 0.0000001;      // ".1 us"
constexpr double FIVE_MV = 0.005;           // volts per division

class TextCopyTest : public MainDialogTest {
protected:
    void Mode(int mode) { Select(IDC_CHANNEL, mode); }
    // Channel 1 rising through every raw value, channel 2 falling.
    void FillRamp() {
        for (int i = 0; i < SAMPLE_COUNT; ++i) {
            Ch1Samples[i] = static_cast<uint16_t>(i & 0xFF);
            Ch2Samples[i] = static_cast<uint16_t>(255 - (i & 0xFF));
        }
    }
    std::string EditText() {
        const HWND edit = GetDlgItem(hDlg, IDC_EXPORT_EDIT);
        std::string text(static_cast<size_t>(GetWindowTextLength(edit)) + 1, '\0');
        text.resize(static_cast<size_t>(GetWindowText(edit, text.data(), static_cast<int>(text.size()))));
        return text;
    }
};

TEST_F(TextCopyTest, OneChannelExampleLines) {
    Ch1Samples[1] = 200;
    Ch2Samples[1] = 0;  // not exported in "CH 1"
    Mode(0);
    CopyAsText(hDlg, 2.0, 2.0, TEN_MS);
    const std::vector<std::string> lines = TableLines(ReadClipboardText());
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines[0], "0\t0\r\n");
    EXPECT_EQ(lines[1], "0,100098\t5,72549\r\n");
}

struct LineCase {
    int mode;
    uint16_t ch1, ch2;  // raw value of every sample
    double ch1VoltsPerDiv, ch2VoltsPerDiv, secondsPerDiv;
    int row;
    const char* line;
};

TEST_F(TextCopyTest, LinesOfEachModeAndScale) {
    // Time of row r: r / 1023 x s/div x 10 x 1000 x 1.024 ms; volts:
    // (raw - 127) / 255 x V/div x 10.
    const LineCase cases[] = {
        // -127 / 255 x 20 = -9.96078; 128 / 255 x 0.05 = 0.025098
        {2, 0, 255, 2.0, FIVE_MV, TEN_MS, 0, "0\t-9,96078\t0,025098\r\n"},
        // 999 / 1023 x 102.4 = 99.9977 ms
        {2, 0, 255, 2.0, FIVE_MV, TEN_MS, 999, "99,9977\t-9,96078\t0,025098\r\n"},
        {1, 0, 255, 5.0, 2.0, TEN_MS, 0, "0\t10,0392\r\n"},  // channel 2 alone: 128 / 255 x 20
        {1, 0, 255, 5.0, 2.0, TEN_MS, 999, "99,9977\t10,0392\r\n"},
        // 1 / 1023 x 1.024e-3 = 1.00098e-06 ms, the exponent form
        {0, 127, 0, 2.0, 2.0, TENTH_US, 1, "1,00098e-06\t0\r\n"},
        // no mode chosen: both channels; 2 / 1023 x 102.4 = 0.200196 ms
        {-1, 255, 0, 2.0, 2.0, TEN_MS, 2, "0,200196\t10,0392\t-9,96078\r\n"},
    };
    for (const LineCase& c : cases) {
        FillSamples(Ch1Samples, c.ch1);
        FillSamples(Ch2Samples, c.ch2);
        Mode(c.mode);
        CopyAsText(hDlg, c.ch1VoltsPerDiv, c.ch2VoltsPerDiv, c.secondsPerDiv);
        const std::vector<std::string> lines = TableLines(ReadClipboardText());
        ASSERT_EQ(lines.size(), 1000u) << "mode " << c.mode;
        EXPECT_EQ(lines[static_cast<size_t>(c.row)], c.line) << "mode " << c.mode << " row " << c.row;
    }
}

TEST_F(TextCopyTest, NeverReadBuffersGiveAThousandCrLfLines) {
    Mode(0);
    CopyAsText(hDlg, 2.0, 2.0, TEN_MS);
    const std::string text = ReadClipboardText();
    const std::vector<std::string> lines = TableLines(text);
    ASSERT_EQ(lines.size(), 1000u);
    for (const std::string& line : lines) {
        ASSERT_GE(line.size(), 5u);
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n") << line;
        ASSERT_EQ(line.find_first_of("\r\n"), line.size() - 2) << line;
        ASSERT_EQ(line.substr(line.find('\t')), "\t0\r\n") << line;
        ASSERT_EQ(line.find('.'), std::string::npos) << line;
    }
    EXPECT_EQ(lines.front(), "0\t0\r\n");
    EXPECT_EQ(lines.back(), "99,9977\t0\r\n");
    EXPECT_EQ(EditText(), text);  // the hidden edit keeps the last export
}

TEST_F(TextCopyTest, ALongBothChannelTableReachesTheClipboardWhole) {
    // Lines of up to 35 characters: 34 879 in all, past 32 767.
    FillSamples(Ch1Samples, 1);
    FillSamples(Ch2Samples, 1);
    Mode(2);
    CopyAsText(hDlg, FIVE_MV, FIVE_MV, TENTH_US);
    const std::string text = ReadClipboardText();
    EXPECT_EQ(text.size(), 34879u);
    EXPECT_EQ(text, EditText());
    const std::vector<std::string> lines = TableLines(text);
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines[1], "1,00098e-06\t-0,0247059\t-0,0247059\r\n");
    EXPECT_EQ(lines.back(), "0,000999977\t-0,0247059\t-0,0247059\r\n");
}

TEST_F(TextCopyTest, NoMemoryLeavesClipboardAndEditAsTheyWere) {
    Mode(0);
    CopyAsText(hDlg, 2.0, 2.0, TEN_MS);
    const std::string before = ReadClipboardText();
    ASSERT_EQ(before.size(), EditText().size());
    ClearMessageBoxLog();
    SetMessageBoxAutoClose(true);
    FillSamples(Ch1Samples, 0);
    FailGlobalAllocs(1);
    CopyAsText(hDlg, 2.0, 2.0, TEN_MS);
    FailGlobalAllocs(0);
    SetMessageBoxAutoClose(false);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "No Memory");
    EXPECT_EQ(MessageBoxLog()[0].caption, "KARVO-Scan");
    EXPECT_EQ(MessageBoxLog()[0].type, MB_ICONHAND);
    EXPECT_EQ(ReadClipboardText(), before);
    EXPECT_EQ(EditText(), before);
}

// Under German the decimal sign is already a comma; under Pashto it is
// U+066B, which only the C formatting keeps out of the table and its HTML.
TEST_F(TextCopyTest, TheSameBytesUnderForeignLocales) {
    FillRamp();
    Mode(2);
    CopyAsText(hDlg, 2.0, FIVE_MV, TENTH_US);
    const std::string plain = ReadClipboardText();
    const std::string plainHtml = ReadClipboardData("text/html");
    ASSERT_EQ(TableLines(plain).size(), 1000u);
    // Row 1: 1 / 1023 x 1e-7 s x 10 x 1000 x 1.024 = 1.00098e-06 ms;
    // (1 - 127) / 255 x 2 V x 10 = -9.88235 V; (254 - 127) / 255 x 5 mV x 10 = 0.024902 V.
    ASSERT_EQ(TableLines(plain)[1], "1,00098e-06\t-9,88235\t0,024902\r\n");

    for (const char* name : NUMBER_TEST_LOCALES) {
        const ProcessLocale locale(name);
        ASSERT_EQ(locale.Problem(), "");
        CopyAsText(hDlg, 2.0, FIVE_MV, TENTH_US);
        const std::string foreign = ReadClipboardText();
        EXPECT_TRUE(foreign == plain) << name << " (decimal sign \"" << locale.DecimalPoint()
                                      << "\"): the table begins " << foreign.substr(0, 60);
        EXPECT_TRUE(ReadClipboardData("text/html") == plainHtml) << name << ": the HTML table differs";
    }
}

// The HTML form holds the text's numbers, row by row and cell by cell, and
// each value with a decimal point; the text beside it keeps its bytes.
TEST_F(TextCopyTest, TheTableJoinsTheTextAsHtmlCells) {
    FillRamp();
    Mode(2);
    CopyAsText(hDlg, 2.0, FIVE_MV, TENTH_US);
    const std::string text = ReadClipboardText();
    EXPECT_EQ(text, EditText());
    const std::string html = ReadClipboardData("text/html");
    ASSERT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << html.substr(0, 60);

    const std::regex rowPattern("<tr>(.*?)</tr>\r\n");
    const std::regex cellPattern("<td sdval=\"([^\"]*)\" sdnum=\"1033;\">([^<]*)</td>");
    const std::vector<std::string> lines = TableLines(text);
    size_t row = 0;
    for (std::sregex_iterator r(html.begin(), html.end(), rowPattern), end; r != end; ++r, ++row) {
        ASSERT_LT(row, lines.size());
        const std::string cells = (*r)[1];
        std::string joined;
        for (std::sregex_iterator c(cells.begin(), cells.end(), cellPattern); c != end; ++c) {
            std::string value = (*c)[1];
            std::replace(value.begin(), value.end(), '.', ',');
            EXPECT_EQ(value, (*c)[2].str()) << "row " << row;
            joined += (joined.empty() ? "" : "\t") + (*c)[2].str();
        }
        EXPECT_EQ(joined + "\r\n", lines[row]) << "row " << row;
    }
    EXPECT_EQ(row, 1000u);
    EXPECT_NE(html.find("<tr><td sdval=\"1.00098e-06\" sdnum=\"1033;\">1,00098e-06</td>"
                        "<td sdval=\"-9.88235\" sdnum=\"1033;\">-9,88235</td>"
                        "<td sdval=\"0.024902\" sdnum=\"1033;\">0,024902</td></tr>\r\n"),
              std::string::npos);

    // The next copy brings its own table.
    Mode(0);
    CopyAsText(hDlg, 2.0, FIVE_MV, TEN_MS);
    EXPECT_NE(ReadClipboardData("text/html"), html);
    EXPECT_NE(ReadClipboardData("text/html").find("<tr><td sdval=\"0.100098\" sdnum=\"1033;\">0,100098</td>"
                                                  "<td sdval=\"-9.88235\" sdnum=\"1033;\">-9,88235</td></tr>"),
              std::string::npos);
}

// Each copy allocates the table's block and must free it again; the
// clipboard holds the HTML block of the last copy alone, until it is
// emptied.
TEST_F(TextCopyTest, CopyingLeavesNoGlobalBlockBehind) {
    Mode(2);
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_TRUE(EmptyClipboard());  // no block of an earlier copy
    EXPECT_TRUE(CloseClipboard());
    const int before = LiveGlobalBlockCount();
    for (int k = 0; k < 50; ++k) {
        CopyAsText(hDlg, 2.0, 2.0, TEN_MS);
    }
    EXPECT_EQ(LiveGlobalBlockCount(), before + 1);
    ASSERT_TRUE(OpenClipboard(hDlg));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(LiveGlobalBlockCount(), before);
}

}  // namespace
