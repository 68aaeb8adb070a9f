// The table format against "Kopieren als Text": for each channel mode, the
// exponent forms at ".1 us", 5 mV and the other ends of the lists, the
// bytes karvo-read writes are the bytes the dialog's copy puts on the
// clipboard for the same samples, channel and scale.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "export/textcopy.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"
#include "tests/export/table_lines.h"
#include "tests/read/read_harness.h"

namespace {

struct TableCase {
    std::vector<std::string> args;  // karvo-read's options for the case
    int mode;                       // the dialog's "Channel" row
    int ch1Row, ch2Row, timeRow;    // the dialog's list rows
};

class ReadTableTest : public MainDialogTest {
protected:
    // What the dialog copies after a readout of a fresh card.
    std::string DialogCopy(const std::vector<std::string>& card, const TableCase& c) {
        ReadFreshCard(card, Ch1Samples, Ch2Samples);
        Select(IDC_CHANNEL, c.mode);
        CopyAsText(hDlg, VoltDivTable[c.ch1Row].volts, VoltDivTable[c.ch2Row].volts, TimeDivTable[c.timeRow].seconds);
        return ReadClipboardText();
    }
};

TEST_F(ReadTableTest, TheBytesOfTheDialogsTextCopy) {
    const TableCase cases[] = {
        {{"--channel", "1"}, 0, 3, 3, 4},
        {{"--channel", "2"}, 1, 3, 3, 4},
        {{}, 2, 3, 3, 4},  // both channels by default
        {{"--channel", "1", "--time-div", ".1 us"}, 0, 3, 3, 19},
        {{"--channel", "12", "--time-div", ".1us", "--v-div1", "5 mV", "--v-div2", "5mV"}, 2, 11, 11, 19},
        {{"--channel", "2", "--v-div2", "5 mV", "--time-div", ".5 us"}, 1, 3, 11, 17},
        {{"--channel", "12", "--v-div1", "20 V", "--v-div2", "50 mV", "--time-div", ".2 s"}, 2, 0, 8, 0},
        {{"--channel", "1", "--v-div1", ".1 V", "--time-div", "5 ms"}, 0, 7, 3, 5},
    };
    for (const char* signal : {"demo", "ramp"}) {
        for (const TableCase& c : cases) {
            const std::vector<std::string> card = {"--sim-signal", signal};
            const std::string expected = DialogCopy(card, c);
            ASSERT_GT(expected.size(), 5000u);
            std::vector<std::string> args = card;
            args.insert(args.end(), c.args.begin(), c.args.end());
            const READ_RESULT result = RunKarvoRead(args);
            EXPECT_EQ(result.code, READ_DONE) << result.messages;
            EXPECT_TRUE(result.output == expected)
                << signal << " " << ::testing::PrintToString(c.args) << ": " << result.output.size() << " bytes, "
                << expected.size() << " expected; first lines\n"
                << result.output.substr(0, 80) << "\nexpected\n"
                << expected.substr(0, 80);
        }
    }
}

// The simulated ramp holds i % 256 in channel 1 and 255 - i % 256 in
// channel 2. Time of row r: r / 1023 x s/div x 10 x 1000 x 1.024 ms; volts:
// (raw - 127) / 255 x V/div x 10.
TEST(ReadTableRows, TheRampWorkedByHand) {
    const struct {
        std::vector<std::string> args;
        int row;
        const char* line;
    } cases[] = {
        // 10 ms, 2 V: 0.1024 / 1.023 = 0.100098 ms; -126 / 255 x 20 = -9.88235; 127 / 255 x 20 = 9.96078
        {{}, 1, "0,100098\t-9,88235\t9,96078\r\n"},
        // 999 x 0.100098 = 99.9977 ms; raw 231: 104 / 255 x 20 = 8.15686; raw 24: -103 / 255 x 20 = -8.07843
        {{}, 999, "99,9977\t8,15686\t-8,07843\r\n"},
        // 1.024e-6 / 1.023 = 1.00098e-06 ms; -126 / 255 x 0.05 = -0.0247059
        {{"--channel", "1", "--v-div1", "5 mV", "--time-div", ".1 us"}, 1, "1,00098e-06\t-0,0247059\r\n"},
        // 2 x 2048 / 1023 = 4.00391 ms; raw 253 at 20 V: 126 / 255 x 200 = 98.8235
        {{"--channel", "2", "--v-div2", "20 V", "--time-div", ".2 s"}, 2, "4,00391\t98,8235\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--sim-signal", "ramp"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const READ_RESULT result = RunKarvoRead(args);
        ASSERT_EQ(result.code, READ_DONE) << result.messages;
        const std::vector<std::string> lines = TableLines(result.output);
        ASSERT_EQ(lines.size(), 1000u) << ::testing::PrintToString(c.args);
        EXPECT_EQ(lines[static_cast<size_t>(c.row)], c.line) << ::testing::PrintToString(c.args);
    }
}

// Frames of the table follow each other, each ended by one empty line.
TEST_F(ReadTableTest, SeveralFramesEachEndedByAnEmptyLine) {
    const TableCase c = {{}, 2, 3, 3, 4};
    const std::string first = DialogCopy({"--sim-signal", "demo"}, c);
    const READ_RESULT result = RunKarvoRead({"--sim-signal", "demo", "--frames", "3"});
    ASSERT_EQ(result.code, READ_DONE) << result.messages;
    ASSERT_EQ(result.output.substr(0, first.size() + 2), first + "\r\n");
    size_t frames = 0;
    for (size_t at = result.output.find("\r\n\r\n"); at != std::string::npos;
         at = result.output.find("\r\n\r\n", at + 4)) {
        ++frames;
    }
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(result.output.substr(result.output.size() - 4), "\r\n\r\n");
    // The demo moves: the second frame is a readout of its own.
    EXPECT_NE(result.output.substr(first.size() + 2, first.size()), first);
}

}  // namespace
