// The start-up options: both spellings of each, the accepted value forms,
// and one line naming the option for anything else.
#include "platform/startup/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Drives the option parser and the usage text through tables of command lines, comparing every
// field on success and pieces of the one-line message on refusal. Parse builds the argument array
// from its own copy of the strings, so the pointers hold until the parser returns. Each case gets
// fresh options and a fresh message, so nothing carries over from the case before.
int Parse(std::vector<std::string> args, STARTUP_OPTIONS* options, std::string* message) {
    args.insert(args.begin(), "karvo");
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    // The closing null is not counted: the count comes from args, so one option gives a count of 2
    // and three pointers in argv.
    argv.push_back(nullptr);
    return ParseStartupOptions(static_cast<int>(args.size()), argv.data(), options, message);
}

TEST(StartupOptions, DefaultsWithoutArguments) {
    STARTUP_OPTIONS options;
    std::string message;
    ASSERT_EQ(Parse({}, &options, &message), STARTUP_OK);
    EXPECT_EQ(options.port, "sim");
    EXPECT_EQ(options.base, 0x300);
    EXPECT_EQ(options.traceFile, "");
    EXPECT_EQ(options.simSignal, "demo");
    EXPECT_EQ(options.simState, "ready");
    EXPECT_FALSE(options.help);
}

TEST(StartupOptions, AcceptedForms) {
    // Each row spells out all the fields, the untouched ones with their defaults, so an option
    // that changes a neighbour's field shows up. 768 must become 0x768; read as decimal it would
    // be 0x300 and look like the default. Eight digits, as in 00000280, are still accepted.
    const struct {
        std::vector<std::string> args;
        std::string port;
        uint16_t base;
        std::string trace;
        std::string signal;
        std::string state;
        bool help;
    } cases[] = {
        {{"--port", "direct"}, "direct", 0x300, "", "demo", "ready", false},
        {{"--port=/dev/port"}, "/dev/port", 0x300, "", "demo", "ready", false},
        {{"--base", "0x2A0"}, "sim", 0x2A0, "", "demo", "ready", false},
        // The base is hexadecimal with or without its prefix.
        {{"--base=300"}, "sim", 0x300, "", "demo", "ready", false},
        {{"--base", "0X300"}, "sim", 0x300, "", "demo", "ready", false},
        {{"--base=768"}, "sim", 0x768, "", "demo", "ready", false},
        {{"--base=fffc"}, "sim", 0xFFFC, "", "demo", "ready", false},
        {{"--base=0XfffC"}, "sim", 0xFFFC, "", "demo", "ready", false},
        {{"--base", "0"}, "sim", 0, "", "demo", "ready", false},
        {{"--base", "00000280"}, "sim", 0x280, "", "demo", "ready", false},
        {{"--trace", "/tmp/t.txt"}, "sim", 0x300, "/tmp/t.txt", "demo", "ready", false},
        {{"--sim-signal=constant:200", "--sim-state", "stuck"}, "sim", 0x300, "", "constant:200", "stuck", false},
        {{"--sim-signal", "ramp", "--sim-state=not-ready"}, "sim", 0x300, "", "ramp", "not-ready", false},
        {{"--sim-state=hung", "--help"}, "sim", 0x300, "", "demo", "hung", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        STARTUP_OPTIONS options;
        std::string message;
        ASSERT_EQ(Parse(c.args, &options, &message), STARTUP_OK) << message;
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.base, c.base);
        EXPECT_EQ(options.traceFile, c.trace);
        EXPECT_EQ(options.simSignal, c.signal);
        EXPECT_EQ(options.simState, c.state);
        EXPECT_EQ(options.help, c.help);
    }
}

TEST(StartupOptions, BadOptionsGiveOneLineNamingTheOptionAndItsForms) {
    // The highest base is 0xfffc because the card takes four ports: 0xfffc + 3 = 0xffff, while
    // 0xfffd + 3 = 0x10000 no longer fits in 16 bits. Nine digits are refused even when the value
    // is small, as in 000000300. An option name after --port is not taken as its value, so the
    // line must complain about --port and not about --base.
    const struct {
        std::vector<std::string> args;
        const char* named;     // the option the line must name
        const char* accepted;  // a piece of the accepted forms
    } cases[] = {
        {{"--bogus"}, "--bogus", "--port sim|direct|PATH"},
        {{"-p", "sim"}, "-p", "--base ADDR"},
        {{"sim"}, "sim", "--sim-state NAME"},
        {{"--port"}, "--port", "sim, direct"},
        {{"--port="}, "--port", "sim, direct"},
        {{"--port", "--base", "0x300"}, "--port", "sim, direct"},
        {{"--base", "0x"}, "--base", "hexadecimal address such as 300 or 0x300"},
        {{"--base=0xFFFD"}, "--base", "0xfffc"},
        {{"--base=fffd"}, "--base", "0xfffc"},
        {{"--base=10000"}, "--base", "0xfffc"},
        {{"--base=-1"}, "--base", "hexadecimal"},
        {{"--base=+300"}, "--base", "hexadecimal"},
        {{"--base=0x300z"}, "--base", "hexadecimal"},
        {{"--base=300h"}, "--base", "hexadecimal"},
        {{"--base=0o300"}, "--base", "hexadecimal"},
        {{"--base=x300"}, "--base", "hexadecimal"},
        {{"--base=000000300"}, "--base", "hexadecimal"},
        {{"--trace="}, "--trace", "path of a file"},
        {{"--sim-signal", "sine"}, "--sim-signal", "constant:V"},
        {{"--sim-signal=constant:256"}, "--sim-signal", "0 to 255"},
        {{"--sim-state", "broken"}, "--sim-state", "not-ready"},
        {{"--help=yes"}, "--help", "without a value"},
        // What was typed is quoted back on the same one line.
        {{"--sim-state", "stuck\nhung"}, "\"stuck\\nhung\"", "not-ready"},
        {{"--base=0x300\r"}, "--base", "hexadecimal"},
        {{"--bogus\n\x1b[2J"}, "\"--bogus\\n\\x1b[2J\"", "--port sim|direct|PATH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        STARTUP_OPTIONS options;
        std::string message;
        EXPECT_EQ(Parse(c.args, &options, &message), STARTUP_BAD_OPTION);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_NE(message.find(c.accepted), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // count as a control character. The check also catches the escape and carriage return that
        // the newline check lets through.
        EXPECT_TRUE(std::none_of(message.begin(), message.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
            << message;
    }
}

TEST(StartupOptions, UsageHasOneLinePerOptionAndNamesTheDefaultTransport) {
    const std::string usage = StartupUsage("karvo");
    for (const char* option : {"--port", "--base", "--trace", "--sim-signal", "--sim-state", "--help"}) {
        SCOPED_TRACE(option);
        // The two spaces in front and the one behind tie the match to the start of an option's
        // entry, so "--sim-state" mentioned inside a description is not mistaken for it.
        const size_t at = usage.find(std::string("  ") + option + " ");
        ASSERT_NE(at, std::string::npos);
        // Should the last line have no newline, find gives npos and substr simply stops at the end
        // of the text.
        const size_t end = usage.find('\n', at);
        const std::string line = usage.substr(at, end - at);
        // Searching again from one past the first match proves that the option has no second
        // entry.
        EXPECT_EQ(usage.find(std::string("  ") + option + " ", at + 1), std::string::npos);
        if (std::string(option) == "--port") {
            EXPECT_NE(line.find("simulated card (default)"), std::string::npos) << line;
        }
        if (std::string(option) == "--base") {
            EXPECT_NE(line.find("hexadecimal"), std::string::npos) << line;
        }
    }
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test. A program name holding a newline must come out quoted and escaped, or the usage line
    // would break in two.
    EXPECT_EQ(usage.rfind("Usage: karvo [options]\n", 0), 0u);
    EXPECT_EQ(StartupUsage("./kar\nvo").rfind("Usage: \"./kar\\nvo\" [options]\n", 0), 0u);
}

}  // namespace
