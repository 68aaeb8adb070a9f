// The table format against the table worked from its formulas: for each
// channel mode, the exponent forms at ".1 us", 5 mV and the other ends of
// the lists, the bytes karvo-read writes are the lines that the time and
// volts formulas give for the samples of the same card, each number in the
// six digits of "%g" with a decimal comma.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/export/table_lines.h"
#include "tests/read/read_harness.h"

namespace {

constexpr int SAMPLES = 1024;  // per channel, as the card holds them
constexpr int ROWS = 1000;     // lines of a table: the last 24 samples are not in it

// A number as the table writes it: "%g" under the C locale, then a comma
// for the point.
std::string TableNumber(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    std::string number(text, written.ptr);
    std::replace(number.begin(), number.end(), '.', ',');
    return number;
}

// Volts of a raw sample: (raw - 127) / 255 x V/div x 10.
double Volts(uint16_t raw, double voltsPerDiv) { return (raw - 127) / 255.0 * voltsPerDiv * 10.0; }

struct TableCase {
    std::vector<std::string> args;  // karvo-read's options for the case
    int mode;                       // 0: channel 1, 1: channel 2, 2: both
    double ch1VoltsPerDiv, ch2VoltsPerDiv, secondsPerDiv;
};

// The table of one frame: row r's time r / 1023 x s/div x 10 x 1000 x
// 1.024 ms, multiplied in this order, then the volts of the mode's
// channels, TAB between the numbers and CR LF after each line.
std::string WorkedTable(const TableCase& c, const uint16_t* ch1, const uint16_t* ch2) {
    std::string table;
    for (int r = 0; r < ROWS; ++r) {
        table += TableNumber(r / 1023.0 * c.secondsPerDiv * 10.0 * 1000.0 * 1.024);
        if (c.mode != 1) {
            table += "\t" + TableNumber(Volts(ch1[r], c.ch1VoltsPerDiv));
        }
        if (c.mode != 0) {
            table += "\t" + TableNumber(Volts(ch2[r], c.ch2VoltsPerDiv));
        }
        table += "\r\n";
    }
    return table;
}

// The samples of one readout of a fresh card of these options: for the
// ramp as the simulated instrument holds it, i % 256 in channel 1 and
// 255 - i % 256 in channel 2; for the moving demo as the link reads it.
void CardSamples(const std::string& signal, uint16_t* ch1, uint16_t* ch2) {
    if (signal == "ramp") {
        for (int i = 0; i < SAMPLES; ++i) {
            ch1[i] = static_cast<uint16_t>(i % 256);
            ch2[i] = static_cast<uint16_t>(255 - i % 256);
        }
        return;
    }
    ReadFreshCard({"--sim-signal", signal}, ch1, ch2);
}

TEST(ReadTable, TheLinesOfTheFormulas) {
    const TableCase cases[] = {
        {{"--channel", "1"}, 0, 2, 2, 0.01},
        {{"--channel", "2"}, 1, 2, 2, 0.01},
        {{}, 2, 2, 2, 0.01},  // both channels at 2 V and 10 ms by default
        {{"--channel", "1", "--time-div", ".1 us"}, 0, 2, 2, 0.0000001},
        {{"--channel", "12", "--time-div", ".1us", "--v-div1", "5 mV", "--v-div2", "5mV"}, 2, 0.005, 0.005, 0.0000001},
        {{"--channel", "2", "--v-div2", "5 mV", "--time-div", ".5 us"}, 1, 2, 0.005, 0.0000005},
        {{"--channel", "12", "--v-div1", "20 V", "--v-div2", "50 mV", "--time-div", ".2 s"}, 2, 20, 0.05, 0.2},
        {{"--channel", "1", "--v-div1", ".1 V", "--time-div", "5 ms"}, 0, 0.1, 2, 0.005},
    };
    for (const char* signal : {"demo", "ramp"}) {
        std::vector<uint16_t> ch1(SAMPLES);
        std::vector<uint16_t> ch2(SAMPLES);
        CardSamples(signal, ch1.data(), ch2.data());
        for (const TableCase& c : cases) {
            const std::string expected = WorkedTable(c, ch1.data(), ch2.data());
            std::vector<std::string> args = {"--sim-signal", signal};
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
TEST(ReadTable, SeveralFramesEachEndedByAnEmptyLine) {
    std::vector<uint16_t> ch1(SAMPLES);
    std::vector<uint16_t> ch2(SAMPLES);
    CardSamples("demo", ch1.data(), ch2.data());
    const std::string first = WorkedTable({{}, 2, 2, 2, 0.01}, ch1.data(), ch2.data());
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
