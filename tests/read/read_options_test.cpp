// karvo-read's options: the labels of the lists with and without the space
// before the unit, every bad value with its option and the accepted forms,
// options that do not fit together, and --help with a line per option.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "read/options.h"
#include "tests/read/read_harness.h"

namespace {

struct GoodCase {
    std::vector<std::string> args;
    int16_t ch1VoltIndex, ch2VoltIndex, timeDivIndex, channelMode;
};

TEST(ReadOptions, LabelsAsListedWithOrWithoutTheSpace) {
    const GoodCase cases[] = {
        {{}, 3, 3, 4, CHANNEL_MODE_BOTH},  // the dialog's start values, both channels
        {{"--time-div", "10ms", "--channel", "1"}, 3, 3, 4, CHANNEL_MODE_CH1},
        {{"--time-div", ".1 us", "--channel=2"}, 3, 3, 19, CHANNEL_MODE_CH2},
        {{"--time-div=.1us"}, 3, 3, 19, CHANNEL_MODE_BOTH},
        {{"--time-div", ".2 s"}, 3, 3, 0, CHANNEL_MODE_BOTH},
        {{"--time-div", "5 ms "}, 3, 3, 5, CHANNEL_MODE_BOTH},  // as the list holds it
        {{"--v-div1", "5 mV", "--v-div2", "20V"}, 11, 0, 4, CHANNEL_MODE_BOTH},
        {{"--v-div2", ".5 V", "--v-div1", "50mV"}, 8, 5, 4, CHANNEL_MODE_BOTH},
    };
    for (const GoodCase& c : cases) {
        STARTUP_OPTIONS options;
        READ_OPTIONS read;
        std::string message;
        ASSERT_EQ(ParseArgs(c.args, &options, &read, &message), STARTUP_OK) << message;
        EXPECT_EQ(read.ch1VoltIndex, c.ch1VoltIndex) << ::testing::PrintToString(c.args);
        EXPECT_EQ(read.ch2VoltIndex, c.ch2VoltIndex) << ::testing::PrintToString(c.args);
        EXPECT_EQ(read.timeDivIndex, c.timeDivIndex) << ::testing::PrintToString(c.args);
        EXPECT_EQ(read.channelMode, c.channelMode) << ::testing::PrintToString(c.args);
    }
}

TEST(ReadOptions, ValuesOfTheOtherOptions) {
    STARTUP_OPTIONS options;
    READ_OPTIONS read;
    std::string message;
    ASSERT_EQ(ParseArgs({"--frames", "0", "--interval=250", "--format", "csv", "-o", "-", "--png", "f-%d.png",
                         "--bw", "--focus", "3", "--timeout", "0.25", "--accept-timeouts", "--sim-state",
                         "stuck", "--decimal-comma"},
                        &options, &read, &message),
              STARTUP_OK)
        << message;
    EXPECT_EQ(read.frames, 0u);
    EXPECT_EQ(read.intervalMs, 250u);
    EXPECT_EQ(read.format, READ_FORMAT_CSV);
    EXPECT_EQ(read.output, "-");
    EXPECT_EQ(read.png, "f-%d.png");
    EXPECT_TRUE(read.blackWhite);
    EXPECT_EQ(read.focus, 3);
    EXPECT_EQ(read.timeoutMs, 250u);
    EXPECT_TRUE(read.acceptTimeouts);
    EXPECT_TRUE(read.decimalComma);
    EXPECT_EQ(options.simState, "stuck");  // the start-up options are still read
    EXPECT_EQ(PictureName("f-%d-100%%.png", 12), "f-12-100%.png");
}

struct BadCase {
    std::vector<std::string> args;
    const char* message;  // the whole message, or its start when it ends in "..."
};

TEST(ReadOptions, BadOptionsNameThemselvesAndWhatIsAccepted) {
    const BadCase cases[] = {
        {{"--time-div", "3 ms"},
         "--time-div: bad value \"3 ms\"; accepted: .2 s, .1 s, 50 ms, 20 ms, 10 ms, 5 ms, 2 ms, 1 ms, .5 ms, "
         ".2 ms, .1 ms, 50 us, 20 us, 10 us, 5 us, 2 us, 1 us, .5 us, .2 us, .1 us"},
        {{"--v-div1", "3 V"},
         "--v-div1: bad value \"3 V\"; accepted: 20 V, 10 V, 5 V, 2 V, 1 V, .5 V, .2 V, .1 V, 50 mV, 20 mV, "
         "10 mV, 5 mV"},
        {{"--v-div2", "2 v"}, "--v-div2: bad value \"2 v\"; accepted: 20 V, ..."},
        {{"--v-div2", ""}, "--v-div2: bad value \"\"; accepted: 20 V, ..."},
        {{"--channel", "3"}, "--channel: bad value \"3\"; accepted: 1, 2 or 12"},
        {{"--format", "json"}, "--format: bad value \"json\"; accepted: table, csv, raw or sr"},
        {{"--frames", "-1"}, "--frames: bad value \"-1\"; accepted: a whole number; 0 reads until interrupted"},
        {{"--frames"}, "--frames needs a value N; accepted: a whole number; 0 reads until interrupted"},
        {{"--frames", "1x"}, "--frames: bad value \"1x\"; accepted: a whole number; 0 reads until interrupted"},
        {{"--frames", "99999999999999999999"}, "--frames: bad value \"99999999999999999999\"; ..."},
        {{"--interval", "86400001"}, "--interval: bad value \"86400001\"; accepted: a whole number of milliseconds up to 86400000"},
        {{"--focus", "0"}, "--focus: bad value \"0\"; accepted: 1, 2 or 3"},
        {{"--timeout", "1e3"}, "--timeout: bad value \"1e3\"; accepted: seconds such as 5 or 0.5, up to 86400"},
        {{"--timeout", "86401"}, "--timeout: bad value \"86401\"; ..."},
        {{"--bw=1"}, "--bw: bad value \"1\"; accepted: --bw alone, without a value"},
        {{"-o"}, "-o needs a value FILE; accepted: the path of a file to write, or - for standard output"},
        {{"--output", "a\nb"}, nullptr},  // accepted: a strange name is the file system's business
        {{"--bw"}, "--bw is for the --png picture; give --png FILE as well"},
        {{"--focus", "2"}, "--focus is for the --png picture; give --png FILE as well"},
        {{"--frames", "3", "--png", "a.png"}, "--png: bad value \"a.png\"; accepted: a file name with one %d ..."},
        {{"--png", "a%d%d.png"}, "--png: bad value \"a%d%d.png\"; ..."},
        {{"--png", "a%s.png"}, "--png: bad value \"a%s.png\"; ..."},
        {{"--format", "sr"}, "--format sr writes a file of each frame, not a stream; give -o FILE.sr as well"},
        {{"--format", "sr", "-o", "-"}, "--format sr writes a file of each frame, not a stream; ..."},
        {{"--format", "sr", "-o", "a.sr"}, nullptr},
        {{"--format", "sr", "--frames", "2", "-o", "a.sr"},
         "-o: bad value \"a.sr\"; accepted: a file name with one %d for the frame number, such as frame-%d.sr ..."},
        {{"--format", "sr", "--frames", "0", "-o", "a-%d.sr"}, nullptr},
        {{"--frames", "2", "-o", "a.csv"}, nullptr},  // a stream: one file for every frame
        {{"--reset", "--format", "csv"}, "--reset makes no readout, so --format cannot go with it"},
        {{"--reset", "--png", "a.png"}, "--reset makes no readout, so --png cannot go with it"},
        {{"--decimal-comma"},
         "--decimal-comma is for --format csv (the table has decimal commas already); give --format csv as well"},
        {{"--decimal-comma", "--format", "raw"}, "--decimal-comma is for --format csv ..."},
        {{"--decimal-comma=yes", "--format", "csv"},
         "--decimal-comma: bad value \"yes\"; accepted: --decimal-comma alone, without a value"},
        {{"--reset", "--decimal-comma"}, "--reset makes no readout, so --decimal-comma cannot go with it"},
        {{"--frames=2", "--bogus\x1b"},
         "unknown option \"--bogus\\x1b\"; accepted: --port sim|direct|comedi[:DEV[:SUB]]|PATH, ..."},
    };
    for (const BadCase& c : cases) {
        STARTUP_OPTIONS options;
        READ_OPTIONS read;
        std::string message;
        const int code = ParseArgs(c.args, &options, &read, &message);
        const std::string args = ::testing::PrintToString(c.args);
        if (c.message == nullptr) {
            EXPECT_EQ(code, STARTUP_OK) << args << ": " << message;
            continue;
        }
        EXPECT_EQ(code, STARTUP_BAD_OPTION) << args;
        const std::string expected = c.message;
        if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...") {
            EXPECT_EQ(message.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << args;
        } else {
            EXPECT_EQ(message, expected) << args;
        }
        EXPECT_EQ(message.find('\n'), std::string::npos) << args;
    }
}

TEST(ReadOptions, AnUnknownOptionListsKarvoReadsOwnToo) {
    STARTUP_OPTIONS options;
    READ_OPTIONS read;
    std::string message;
    ASSERT_EQ(ParseArgs({"--frame", "2"}, &options, &read, &message), STARTUP_BAD_OPTION);
    EXPECT_NE(message.find("--sim-state NAME, --help, --version, --frames N, --interval MS"), std::string::npos) << message;
    EXPECT_NE(message.find("--timeout S, --accept-timeouts"), std::string::npos) << message;
}

TEST(ReadOptions, HelpHasOneLinePerOptionAndTheExitCodes) {
    const std::string usage = ReadUsage("karvo-read");
    std::istringstream lines(usage);
    std::vector<std::string> options;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  -", 0) == 0) {
            options.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    const std::vector<std::string> expected = {
        "--port", "--base", "--trace", "--trace-limit", "--sim-signal", "--sim-state", "--help", "--version",
        "--frames", "--interval", "--channel", "--v-div1", "--v-div2", "--time-div", "--format", "--decimal-comma",
        "-o", "--output", "--png", "--bw", "--focus", "--reset", "--timeout", "--accept-timeouts"};
    EXPECT_EQ(options, expected);
    EXPECT_EQ(usage.rfind("Usage: karvo-read [options]\n", 0), 0u);
    EXPECT_NE(usage.find("\nExit codes: 0 done, 1 port, trace or output failed, 2 bad option, 3 not ready, "
                         "4 readouts waited out their limit\n"),
              std::string::npos);
}

}  // namespace
