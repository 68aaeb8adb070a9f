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

// Checks the option parser through ParseArgs, the path the harness also uses to run the program,
// mostly with tables of argument lists. Accepted lists are compared by the indices and values they
// store, refused ones by their exit code and message text. The last test reads the usage text
// itself and compares its option rows, label lists and exit codes with what is written out here. A
// new option, label or change of wording therefore has to be entered in these tables too.
struct GoodCase {
    std::vector<std::string> args;
    // Positions in the label lists, which run from the largest value down: volts from 0 for 20 V
    // to 11 for 5 mV, time from 0 for .2 s to 19 for .1 us.
    int16_t ch1VoltIndex, ch2VoltIndex, timeDivIndex, channelMode;
};

TEST(ReadOptions, LabelsAsListedWithOrWithoutTheSpace) {
    // An option left out keeps its start value: index 3 is 2 V and time index 4 is 10 ms. Each row
    // states all four results, so it also shows that setting one option leaves the others alone.
    const GoodCase cases[] = {
        {{}, 3, 3, 4, CHANNEL_MODE_BOTH},  // the dialog's start values, both channels
        {{"--time-div", "10ms", "--channel", "1"}, 3, 3, 4, CHANNEL_MODE_CH1},
        {{"--time-div", ".1 us", "--channel=2"}, 3, 3, 19, CHANNEL_MODE_CH2},
        {{"--time-div=.1us"}, 3, 3, 19, CHANNEL_MODE_BOTH},
        {{"--time-div", ".2 s"}, 3, 3, 0, CHANNEL_MODE_BOTH},
        {{"--time-div", "5 ms "}, 3, 3, 5, CHANNEL_MODE_BOTH},  // as the list holds it
        {{"--v-div1", "5 mV", "--v-div2", "20V"}, 11, 0, 4, CHANNEL_MODE_BOTH},
        {{"--v-div2", ".5 V", "--v-div1", "50mV"}, 8, 5, 4, CHANNEL_MODE_BOTH},
        // A leading 0 before the point, with or without the space.
        {{"--v-div1", "0.5 V", "--v-div2", "0.5V"}, 5, 5, 4, CHANNEL_MODE_BOTH},
        {{"--v-div1=.5V", "--v-div2=0.1 V", "--time-div=0.5 ms"}, 5, 7, 8, CHANNEL_MODE_BOTH},
        {{"--time-div", "0.2s"}, 3, 3, 0, CHANNEL_MODE_BOTH},
        {{"--time-div", "0.1us "}, 3, 3, 19, CHANNEL_MODE_BOTH},
        {{"--time-div", " .5 us"}, 3, 3, 17, CHANNEL_MODE_BOTH},
    };
    for (const GoodCase& c : cases) {
        // Fresh structures for each row, otherwise a value set by one row would pass for the
        // default of the next.
        STARTUP_OPTIONS options;
        READ_OPTIONS read;
        std::string message;
        // A refused row ends the test here, as its indices would mean nothing; the comparisons
        // below only report and let the remaining rows run.
        ASSERT_EQ(ParseArgs(c.args, &options, &read, &message), STARTUP_OK) << message;
        EXPECT_EQ(read.ch1VoltIndex, c.ch1VoltIndex) << ::testing::PrintToString(c.args);
        EXPECT_EQ(read.ch2VoltIndex, c.ch2VoltIndex) << ::testing::PrintToString(c.args);
        EXPECT_EQ(read.timeDivIndex, c.timeDivIndex) << ::testing::PrintToString(c.args);
        EXPECT_EQ(read.channelMode, c.channelMode) << ::testing::PrintToString(c.args);
    }
}

// Sets many options in one command line, mixing the "--name value" and "--name=value" forms, and
// reads each one back.
TEST(ReadOptions, ValuesOfTheOtherOptions) {
    STARTUP_OPTIONS options;
    READ_OPTIONS read;
    std::string message;
    // The options have to fit together or the parse fails: --bw and --focus need --png,
    // --decimal-comma needs csv, and a run of more than one frame needs a %d in the picture name.
    // Frames 0 means reading until interrupted, hence "f-%d.png".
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
    // Given in seconds and stored in milliseconds: 0.25 becomes 250. The interval above is in
    // milliseconds already.
    EXPECT_EQ(read.timeoutMs, 250u);
    EXPECT_TRUE(read.acceptTimeouts);
    EXPECT_TRUE(read.decimalComma);
    EXPECT_EQ(options.simState, "stuck");  // the start-up options are still read
    // The frame number replaces %d and a doubled percent sign becomes a single one, so a name can
    // hold a literal percent.
    EXPECT_EQ(PictureName("f-%d-100%%.png", 12), "f-12-100%.png");
}

// A null message marks a list that must be accepted. Such rows sit beside the refused ones to show
// where the border runs, for instance --format sr with and without a file name.
struct BadCase {
    std::vector<std::string> args;
    const char* message;  // the whole message, or its start when it ends in "..."
};

// Runs each list through ParseArgs and compares the complaint word for word, or by its start where
// the tail is not the point of the row.
TEST(ReadOptions, BadOptionsNameThemselvesAndWhatIsAccepted) {
    // Many rows sit just past a limit: 86400001 against 86400000, or a count of twenty nines,
    // which is too large for 64 bits. "200 ms" equals the listed .2 s but is refused, since labels
    // are matched and not numbers. The row with -h shows that an unknown option is reported even
    // when help was asked for, and that --frame is not taken as short for --frames. An escape byte
    // in an option name must come back as printable text.
    const BadCase cases[] = {
        {{"--time-div", "3 ms"},
         "--time-div: bad value \"3 ms\"; accepted: .1 us to .2 s in 1-2-5 steps, such as 10 ms or 0.5us; "
         "see 'karvo-read --help'"},
        {{"--v-div1", "3 V"},
         "--v-div1: bad value \"3 V\"; accepted: 5 mV to 20 V in 1-2-5 steps, such as 0.5 V or 50mV; "
         "see 'karvo-read --help'"},
        {{"--v-div2", "2 v"}, "--v-div2: bad value \"2 v\"; accepted: 5 mV to 20 V ..."},
        {{"--v-div2", ""}, "--v-div2: bad value \"\"; accepted: 5 mV to 20 V ..."},
        // Only the listed label, its leading 0 and its space are free: no
        // other spelling of the same number.
        {{"--v-div1", "0.50 V"}, "--v-div1: bad value \"0.50 V\"; ..."},
        {{"--v-div1", "00.5 V"}, "--v-div1: bad value \"00.5 V\"; ..."},
        {{"--v-div1", "500 mV"}, "--v-div1: bad value \"500 mV\"; ..."},
        {{"--v-div1", "0,5 V"}, "--v-div1: bad value \"0,5 V\"; ..."},
        {{"--v-div1", "2 0 V"}, "--v-div1: bad value \"2 0 V\"; ..."},
        {{"--v-div1", "0.5 m V"}, "--v-div1: bad value \"0.5 m V\"; ..."},
        {{"--v-div1", "V"}, "--v-div1: bad value \"V\"; ..."},
        {{"--time-div", "0 .5 ms"}, "--time-div: bad value \"0 .5 ms\"; ..."},
        {{"--time-div", "200 ms"}, "--time-div: bad value \"200 ms\"; ..."},
        {{"--channel", "3"}, "--channel: bad value \"3\"; accepted: 1, 2 or 12; see 'karvo-read --help'"},
        {{"--format", "json"}, "--format: bad value \"json\"; accepted: table, csv, raw or sr; see 'karvo-read --help'"},
        {{"--frames", "-1"},
         "--frames: bad value \"-1\"; accepted: a whole number; 0 reads until interrupted; see 'karvo-read --help'"},
        {{"--frames"}, "--frames needs a value: a whole number; 0 reads until interrupted; see 'karvo-read --help'"},
        {{"--frames", "1x"}, "--frames: bad value \"1x\"; accepted: a whole number; 0 reads until interrupted; ..."},
        {{"--frames", "99999999999999999999"}, "--frames: bad value \"99999999999999999999\"; ..."},
        {{"--interval", "86400001"},
         "--interval: bad value \"86400001\"; accepted: a whole number of milliseconds up to 86400000; ..."},
        {{"--focus", "0"}, "--focus: bad value \"0\"; accepted: 1, 2 or 3; see 'karvo-read --help'"},
        {{"--timeout", "1e3"}, "--timeout: bad value \"1e3\"; accepted: seconds such as 5 or 0.5, up to 86400; ..."},
        {{"--timeout", "86401"}, "--timeout: bad value \"86401\"; ..."},
        {{"--bw=1"}, "--bw: bad value \"1\"; accepted: --bw alone, without a value; see 'karvo-read --help'"},
        {{"-o"},
         "-o needs a value: the path of a file to write, or - for standard output; see 'karvo-read --help'"},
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
         "--decimal-comma: bad value \"yes\"; accepted: --decimal-comma alone, without a value; "
         "see 'karvo-read --help'"},
        {{"--reset", "--decimal-comma"}, "--reset makes no readout, so --decimal-comma cannot go with it"},
        {{"--frames=2", "--bogus\x1b"}, "unknown option \"--bogus\\x1b\"; see 'karvo-read --help'"},
        {{"-h", "--frame", "2"}, "unknown option \"--frame\"; see 'karvo-read --help'"},
        {{"-V=1"}, "-V: bad value \"1\"; accepted: --version alone, without a value; see 'karvo-read --help'"},
    };
    for (const BadCase& c : cases) {
        STARTUP_OPTIONS options;
        READ_OPTIONS read;
        std::string message;
        const int code = ParseArgs(c.args, &options, &read, &message);
        // Printed with each failure, because the loop gives every row the same source line.
        const std::string args = ::testing::PrintToString(c.args);
        if (c.message == nullptr) {
            EXPECT_EQ(code, STARTUP_OK) << args << ": " << message;
            // An accepted row has no message to compare, so the checks below are for refusals
            // only.
            continue;
        }
        EXPECT_EQ(code, STARTUP_BAD_OPTION) << args;
        const std::string expected = c.message;
        // Drops the three dots and compares as many characters of the real message. "--timeout:
        // bad value \"86401\"; ..." is thus checked up to the space after the semicolon. A message
        // shorter than that start simply compares unequal.
        if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...") {
            EXPECT_EQ(message.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << args;
        } else {
            EXPECT_EQ(message, expected) << args;
        }
        // A refusal must fit on one line, whatever the arguments held.
        EXPECT_EQ(message.find('\n'), std::string::npos) << args;
    }
}

// Collects the option names from the usage text in the order they are printed, then looks for the
// label lists and exit codes at their exact columns.
TEST(ReadOptions, HelpHasARowPerOptionTheLabelsAndTheExitCodes) {
    const std::string usage = ReadUsage("karvo-read");
    std::istringstream lines(usage);
    std::vector<std::string> options;
    std::string line;
    while (std::getline(lines, line)) {
        // An option row starts with exactly two spaces and a dash. Wrapped text is indented
        // further and rows such as V/div have no dash, so both are passed over.
        if (line.rfind("  -", 0) != 0) {
            continue;
        }
        // Cuts the row at the first double space after the indent, where the description begins;
        // the search starts at 2 to get past the indent itself. Without a double space the whole
        // row is kept.
        std::istringstream form(line.substr(0, line.find("  ", 2)));
        std::string word;
        // Stops at the first word without a dash, which is the name of the option's value. The
        // test of word[0] is sound because a successful extraction never gives an empty word.
        while (form >> word && word[0] == '-') {
            // Two forms of one option are parted by a comma, so "-h," is stored as "-h".
            options.push_back(word.back() == ',' ? word.substr(0, word.size() - 1) : word);
        }
    }
    // The order counts, as the vectors are compared element by element: the start-up options come
    // first, then those of karvo-read. A short form is an entry of its own, ahead of its long
    // form.
    const std::vector<std::string> expected = {
        "--port", "--base", "--trace", "--trace-limit", "--sim-signal", "--sim-state", "-h", "--help", "-V",
        "--version", "--frames", "--interval", "--channel", "--v-div1", "--v-div2", "--time-div", "--format",
        "--decimal-comma", "-o", "--output", "--png", "--bw", "--focus", "--reset", "--timeout",
        "--accept-timeouts"};
    EXPECT_EQ(options, expected);
    // With a start position of 0, rfind can only match at the very beginning, so this checks the
    // first line.
    EXPECT_EQ(usage.rfind("Usage: karvo-read [options]\n", 0), 0u);
    // The labels as the lists hold them, none split across two lines.
    const std::string indent(USAGE_TEXT_COLUMN, ' ');
    // The number subtracted is the width of the row's heading with its indent: "  V/div" has 7
    // characters, "  time/div" has 10 and an exit code row has 3. The text then starts at
    // USAGE_TEXT_COLUMN, and the newline in front ties the match to the start of a line.
    EXPECT_NE(usage.find("\n  V/div" + std::string(USAGE_TEXT_COLUMN - 7, ' ') + "20 V, 10 V, 5 V, 2 V, 1 V, .5 V, "
                         ".2 V, .1 V, 50 mV,\n" + indent + "20 mV, 10 mV, 5 mV\n"),
              std::string::npos)
        << usage;
    // The 20 time labels wrap after the 8th and the 15th. The breaks are part of the expected
    // text, so a changed line width or label shows up here.
    EXPECT_NE(usage.find("\n  time/div" + std::string(USAGE_TEXT_COLUMN - 10, ' ') + ".2 s, .1 s, 50 ms, 20 ms, "
                         "10 ms, 5 ms, 2 ms, 1 ms,\n" + indent + ".5 ms, .2 ms, .1 ms, 50 us, 20 us, 10 us, 5 us,\n" +
                         indent + "2 us, 1 us, .5 us, .2 us, .1 us\n"),
              std::string::npos)
        << usage;
    // Code 0 has to follow the heading directly, while the search for code 4 below accepts its row
    // anywhere in the text.
    EXPECT_NE(usage.find("\nExit codes:\n  0" + std::string(USAGE_TEXT_COLUMN - 3, ' ') + "done\n"), std::string::npos)
        << usage;
    EXPECT_NE(usage.find("\n  4" + std::string(USAGE_TEXT_COLUMN - 3, ' ') + "readouts waited out their limit\n"),
              std::string::npos)
        << usage;
}

}  // namespace
