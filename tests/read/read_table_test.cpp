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
