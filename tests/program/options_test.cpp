// The start-up options: both spellings of each, the accepted value forms,
// and one line naming the option for anything else; with raised rights,
// only what the administrator's settings allow.
#include "program/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/port/port_trace.h"
#include "platform/text/quote.h"
#include "program/site.h"

namespace {

// Parses as a process with its user's own rights (however the test runs)
// unless rights are given.
int Parse(std::vector<std::string> args, STARTUP_OPTIONS* options, std::string* message,
          const STARTUP_RIGHTS& rights = STARTUP_RIGHTS{}) {
    args.insert(args.begin(), "karvo");
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return ParseStartupOptions(static_cast<int>(args.size()), argv.data(), options, message, nullptr, &rights);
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
        {{"--port", "comedi"}, "comedi", 0x300, "", "demo", "ready", false},
        {{"--port=comedi:/dev/comedi1:2"}, "comedi:/dev/comedi1:2", 0x300, "", "demo", "ready", false},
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
        {{"-h"}, "sim", 0x300, "", "demo", "ready", true},
        {{"--version"}, "sim", 0x300, "", "demo", "ready", false},
        {{"-V"}, "sim", 0x300, "", "demo", "ready", false},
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
        EXPECT_EQ(options.version, c.args[0] == "--version" || c.args[0] == "-V");
    }
}

TEST(StartupOptions, BadOptionsGiveOneLineNamingTheOptionAndPointingToHelp) {
    const struct {
        std::vector<std::string> args;
        const char* named;     // the option and the value the line must name
        const char* accepted;  // a piece of what is accepted, in brief
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\"", ""},
        {{"-p", "sim"}, "unknown option \"-p\"", ""},
        {{"sim"}, "unknown option \"sim\"", ""},
        {{"-hV"}, "unknown option \"-hV\"", ""},
        {{"--port"}, "--port needs a value: ", "sim, direct, comedi[:DEV[:SUB]] or a port file"},
        {{"--port="}, "--port: bad value \"\"", "sim, direct"},
        {{"--port", "comedi:dev/comedi0"}, "--port: bad value \"comedi:dev/comedi0\"", "comedi[:DEV[:SUB]]"},
        {{"--port", "--base", "0x300"}, "--port needs a value", "sim, direct"},
        {{"--base", "0x"}, "--base: bad value \"0x\"", "hexadecimal address such as 300 or 0x300"},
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
        {{"--sim-signal", "sine"}, "--sim-signal: bad value \"sine\"", "constant:V"},
        {{"--sim-signal=constant:256"}, "--sim-signal", "0 to 255"},
        {{"--sim-state", "broken"}, "--sim-state: bad value \"broken\"", "not-ready"},
        {{"--help=yes"}, "--help: bad value \"yes\"", "without a value"},
        {{"-h=yes"}, "-h: bad value \"yes\"", "without a value"},
        {{"--version=1"}, "--version", "without a value"},
        // What was typed is quoted back on the same one line.
        {{"--sim-state", "stuck\nhung"}, "--sim-state: bad value \"stuck\\nhung\"", "not-ready"},
        {{"--base=0x300\r"}, "--base", "hexadecimal"},
        {{"--bogus\n\x1b[2J"}, "unknown option \"--bogus\\n\\x1b[2J\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        STARTUP_OPTIONS options;
        std::string message;
        EXPECT_EQ(Parse(c.args, &options, &message), STARTUP_BAD_OPTION);
        EXPECT_EQ(message.rfind(c.named, 0), 0u) << message;
        EXPECT_NE(message.find(c.accepted), std::string::npos) << message;
        const std::string pointer = "; see 'karvo --help'";
        ASSERT_GE(message.size(), pointer.size()) << message;
        EXPECT_EQ(message.substr(message.size() - pointer.size()), pointer) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_TRUE(std::none_of(message.begin(), message.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
            << message;
    }
}

// The whole line: the option, the value and the way on, nothing more.
TEST(StartupOptions, BadOptionLinesAreShort) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--foo"}, "unknown option \"--foo\"; see 'karvo --help'"},
        {{"--sim-state=x"}, "--sim-state: bad value \"x\"; accepted: ready, not-ready, stuck or hung; see 'karvo --help'"},
        {{"--port", "comedi:"},
         "--port: bad value \"comedi:\"; accepted: sim, direct, comedi[:DEV[:SUB]] or a port file such as "
         "/dev/port; see 'karvo --help'"},
        {{"--trace-limit"},
         "--trace-limit needs a value: a size such as 64M: digits with k, M or G, at least 1k; see 'karvo --help'"},
    };
    for (const auto& c : cases) {
        STARTUP_OPTIONS options;
        std::string message;
        EXPECT_EQ(Parse(c.args, &options, &message), STARTUP_BAD_OPTION);
        EXPECT_EQ(message, c.message);
    }
}

// The row of option in --help: its first line and the lines that go on
// with its description.
std::string UsageRow(const std::string& usage, const std::string& option) {
    std::istringstream lines(usage);
    std::string line;
    std::string row;
    while (std::getline(lines, line)) {
        if (!row.empty() && line.rfind(std::string(USAGE_TEXT_COLUMN, ' '), 0) != 0) {
            break;
        }
        if (!row.empty() || line.rfind("  " + option + " ", 0) == 0 || line == "  " + option) {
            row += line + "\n";
        }
    }
    return row;
}

TEST(StartupOptions, UsageHasARowPerOptionAndNamesTheDefaultTransport) {
    const std::string usage = StartupUsage("karvo");
    for (const char* option : {"--port", "--base", "--trace", "--sim-signal", "--sim-state", "-h, --help",
                               "-V, --version"}) {
        SCOPED_TRACE(option);
        const std::string row = UsageRow(usage, option);
        ASSERT_FALSE(row.empty()) << usage;
        EXPECT_EQ(usage.find("  " + std::string(option) + " ", usage.find(row) + 1), std::string::npos);
        if (std::string(option) == "--port") {
            EXPECT_NE(row.find("simulated card\n" + std::string(USAGE_TEXT_COLUMN, ' ') + "(default)"),
                      std::string::npos)
                << row;
        }
        if (std::string(option) == "--base") {
            EXPECT_NE(row.find("hexadecimal"), std::string::npos) << row;
        }
    }
    EXPECT_EQ(usage.rfind("Usage: karvo [options]\n", 0), 0u);
    EXPECT_EQ(StartupUsage("./kar\nvo").rfind("Usage: \"./kar\\nvo\" [options]\n", 0), 0u);
}

// A description wraps between its words, each line within 80 columns and
// every line of it in the one column; a form too wide for its column
// stands alone above its description.
TEST(StartupOptions, UsageRowsWrapIntoTheirColumn) {
    std::string text;
    AppendUsageRow(&text, "--short", "one two");
    AppendUsageRow(&text, "--a-form-far-too-wide-for-it", std::vector<std::string>{"50 mV,", "5 mV"});
    const std::string indent(USAGE_TEXT_COLUMN, ' ');
    AppendUsageRow(&text, "--long", std::string(40, 'a') + " \u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4 " + std::string(3, 'b'));
    EXPECT_EQ(text, "  --short" + std::string(USAGE_TEXT_COLUMN - 9, ' ') + "one two\n" +
                        "  --a-form-far-too-wide-for-it\n" + indent + "50 mV, 5 mV\n" +
                        "  --long" + std::string(USAGE_TEXT_COLUMN - 8, ' ') + std::string(40, 'a') +
                        // 40 + 1 + 11 characters (62 bytes) fill the 52 columns after the column
                        " \u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\n" +
                        indent + "bbb\n");
}

// The program's own name whatever it was started as, and the project's
// version, on one line.
TEST(StartupOptions, VersionNamesTheProgramAndTheProjectVersion) {
    EXPECT_EQ(StartupVersion("karvo"), std::string("karvo (KARVO-Scan) ") + KARVO_VERSION + "\n");
    EXPECT_EQ(StartupVersion("karvo-read"), std::string("karvo-read (KARVO-Scan) ") + KARVO_VERSION + "\n");
}

bool OneLine(const std::string& message) {
    return std::none_of(message.begin(), message.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
}

// A trace named as a descriptor must be one the program was started with:
// one it opened itself (the port, a lock) is a bad option, exit 2.
TEST(StartupOptions, ATraceDescriptorMustBeOpenAtTheStart) {
    NoteStartDescriptors();
    const int own = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        STARTUP_OPTIONS options;
        std::string message;
        const std::string path = prefix + std::to_string(own);
        EXPECT_EQ(Parse({"--trace", path}, &options, &message), STARTUP_BAD_OPTION);
        EXPECT_EQ(message, "--trace \"" + path + "\": descriptor " + std::to_string(own) +
                               " was not open when the program started; name a file, or a descriptor the shell "
                               "opens for it (--trace /dev/fd/3 3>FILE); see 'karvo --help'");
    }
    close(own);
    STARTUP_OPTIONS options;
    std::string message;
    for (const char* other : {"/dev/fd/../fd/2", "/dev/fd/2/", "/proc/1/fd/2", "/proc/thread-self/fd/2",
                              "/proc/self/fd/2/."}) {
        EXPECT_EQ(Parse({"--trace", other}, &options, &message), STARTUP_BAD_OPTION) << other;
        EXPECT_EQ(message, "--trace \"" + std::string(other) + "\": a descriptor is named only as /dev/fd/N, "
                           "/proc/self/fd/N, /dev/stdout or /dev/stderr; see 'karvo --help'");
    }
    EXPECT_EQ(Parse({"--trace", "/proc/self/status-trace"}, &options, &message), STARTUP_OK) << message;
    EXPECT_EQ(Parse({"--trace", "/dev/stderr"}, &options, &message), STARTUP_OK) << message;
    EXPECT_EQ(Parse({"--trace", "/tmp/trace"}, &options, &message), STARTUP_OK) << message;
}

// Parses args with rights and checks the outcome: the port and base when
// accepted, else a message that holds piece. Returns the message.
std::string ExpectParse(const std::vector<std::string>& args, const STARTUP_RIGHTS& rights, int result,
                        const char* port, uint16_t base, const std::string& piece) {
    STARTUP_OPTIONS options;
    std::string message;
    EXPECT_EQ(Parse(args, &options, &message, rights), result) << message;
    if (result == STARTUP_OK) {
        EXPECT_EQ(options.port, port);
        EXPECT_EQ(options.base, base);
    } else {
        EXPECT_NE(message.find(piece), std::string::npos) << message;
    }
    return message;
}

class SiteSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/karvo-site-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        rights.kind = RIGHTS_SECURE_EXEC;
        rights.siteSettings = dir + "/karvo-scan.conf";
    }
    void TearDown() override {
        unlink(rights.siteSettings.c_str());
        rmdir(rights.siteSettings.c_str());
        rmdir(dir.c_str());
    }
    // A start with the user's own rights, its user's file in the test's
    // folder and no machine's file; returns the user's file's path.
    std::string UserFileAlone() {
        rights.kind = RIGHTS_OWN;
        rights.siteSettings = dir + "/none.conf";
        rights.userSettings = dir + "/user.conf";
        return rights.userSettings;
    }
    // The settings file with text, mode 0644 and this process's owner.
    void Settings(const std::string& text) {
        unlink(rights.siteSettings.c_str());
        std::ofstream(rights.siteSettings) << text;
        chmod(rights.siteSettings.c_str(), 0644);
    }
    std::string dir;
    STARTUP_RIGHTS rights;
};

// Raised rights reach only the card the settings name: the command line
// may repeat the settings or choose the simulated card, nothing else.
TEST_F(SiteSettingsTest, RaisedRightsReachOnlyTheCardTheAdministratorChose) {
    const char* NONE = nullptr;  // no settings file
    const struct {
        STARTUP_RIGHTS_KIND kind;
        const char* settings;
        std::vector<std::string> args;
        int result;
        const char* port;      // the port and base chosen when accepted
        uint16_t base;
        const char* message;   // a piece of the message when refused
    } cases[] = {
        // The user's own rights, root itself among them: the full choice.
        {RIGHTS_OWN, "port = direct\n", {"--port", "/tmp/x", "--base", "70"}, STARTUP_OK, "/tmp/x", 0x70, ""},
        // Without settings: base 0x300 through direct; never /dev/port.
        {RIGHTS_SECURE_EXEC, NONE, {}, STARTUP_OK, "sim", 0x300, ""},
        {RIGHTS_SECURE_EXEC, NONE, {"--port", "direct"}, STARTUP_OK, "direct", 0x300, ""},
        {RIGHTS_SECURE_EXEC, NONE, {"--port=/dev/port", "--base", "300"}, STARTUP_BAD_OPTION, "", 0,
         "--port \"/dev/port\" is refused: the program runs with raised rights (file capabilities, set-user-ID "
         "or set-group-ID), and /dev/port would keep every I/O port of the machine open in a process that its "
         "user controls; direct reaches only the card's four ports: use --port direct, or --port sim"},
        {RIGHTS_SUDO, NONE, {"--port", "/dev/port"}, STARTUP_BAD_OPTION, "", 0,
         "the program runs as root through sudo, and /dev/port would keep every I/O port"},
        {RIGHTS_SECURE_EXEC, NONE, {"--port", "sim", "--base", "70"}, STARTUP_OK, "sim", 0x70, ""},
        {RIGHTS_SECURE_EXEC, NONE, {"--port", "direct", "--base", "0x70"}, STARTUP_BAD_OPTION, "", 0,
         "--base 0x70 is refused: the program runs with raised rights (file capabilities, set-user-ID or "
         "set-group-ID), so it reaches only the card the administrator set up: --port direct "
         "with --base 0x300, or --port sim; the administrator sets them in"},
        {RIGHTS_SECURE_EXEC, NONE, {"--port", "/tmp/root-only"}, STARTUP_BAD_OPTION, "", 0,
         "--port \"/tmp/root-only\" is refused"},
        {RIGHTS_SECURE_EXEC, NONE, {"--port", "/dev//port"}, STARTUP_BAD_OPTION, "", 0, "--port \"/dev//port\""},
        {RIGHTS_SECURE_EXEC, NONE, {"--port", "/dev/port/../../etc/shadow"}, STARTUP_BAD_OPTION, "", 0,
         "--port \"/dev/port/../../etc/shadow\""},
        {RIGHTS_SUDO, NONE, {"--port", "/etc/shadow", "--base", "0"}, STARTUP_BAD_OPTION, "", 0,
         "runs as root through sudo"},
        {RIGHTS_SUDO, NONE, {"--port", "direct", "--base", "0x70", "--help"}, STARTUP_OK, "direct", 0x70, ""},
        // The settings choose the base and the way.
        {RIGHTS_SECURE_EXEC, "base = 0x280\n", {"--port", "direct"}, STARTUP_OK, "direct", 0x280, ""},
        {RIGHTS_SECURE_EXEC, "# card B\n\n  base=2A0   # jumpered\n", {"--port", "direct", "--base", "0X2a0"},
         STARTUP_OK, "direct", 0x2A0, ""},
        {RIGHTS_SECURE_EXEC, "port = direct\nbase = 0x280", {}, STARTUP_OK, "direct", 0x280, ""},
        {RIGHTS_SECURE_EXEC, "base = 0x280\n", {"--port", "direct", "--base", "300"}, STARTUP_BAD_OPTION, "", 0,
         "--base 0x300 is refused"},
        {RIGHTS_SECURE_EXEC, "port = direct", {"--port", "/tmp/x"}, STARTUP_BAD_OPTION, "", 0,
         "--port direct with --base 0x300"},
        {RIGHTS_SECURE_EXEC, "port = direct", {"--port", "/dev/port"}, STARTUP_BAD_OPTION, "", 0,
         "direct reaches only the card's four ports"},
        // The machine's settings may name /dev/port for root itself, never for raised rights.
        {RIGHTS_SUDO, "base = 0x280\nport = /dev/port", {"--port", "direct"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 2: port /dev/port is refused under raised rights: /dev/port would keep every I/O port of the "
         "machine open in a process that its user controls; direct reaches only the card's four ports; the "
         "administrator writes port = direct"},
        {RIGHTS_SECURE_EXEC, "port = /dev/port", {}, STARTUP_CANNOT_OPEN, "", 0, "line 1: port /dev/port is refused"},
        {RIGHTS_OWN, "port = /dev/port\nbase = 0x280", {}, STARTUP_OK, "/dev/port", 0x280, ""},
        // Settings that are not understood stop the start.
        {RIGHTS_SECURE_EXEC, "bogus = 1", {"--port", "direct"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 1: unknown setting; known: base, port"},
        {RIGHTS_SECURE_EXEC, "base = 0x280\nbase = 0x300", {"--port", "direct"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 2: base is set twice"},
        {RIGHTS_SECURE_EXEC, "\nbase = 10000", {"--port", "direct"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 2: base is not a hexadecimal address"},
        // Under raised rights the machine's file holds as a whole, the
        // keys the command line gives as well.
        {RIGHTS_SECURE_EXEC, "base = 12g", {"--port", "direct", "--base", "300"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 1: base is not a hexadecimal address"},
        {RIGHTS_SECURE_EXEC, "port = sim", {}, STARTUP_OK, "sim", 0x300, ""},
        {RIGHTS_SECURE_EXEC, "port = sim", {"--port", "direct"}, STARTUP_BAD_OPTION, "", 0,
         "--port \"direct\" is refused: the program runs with raised rights (file capabilities, set-user-ID or "
         "set-group-ID), and the administrator set up no card (port = sim in"},
        {RIGHTS_SECURE_EXEC, "port = /tmp/x", {"--port", "direct"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 1: port is none of sim, direct, /dev/port, comedi, comedi:/dev/comediN and "
         "comedi:/dev/comediN:SUBDEVICE"},
        {RIGHTS_SECURE_EXEC, "port = comedi:/dev/comedi", {"--port", "direct"}, STARTUP_BAD_OPTION, "", 0,
         "--port comedi:/dev/comedi with --base 0x300"},
        // Comedi only as the settings name it.
        {RIGHTS_SECURE_EXEC, NONE, {"--port", "comedi"}, STARTUP_BAD_OPTION, "", 0, "--port \"comedi\" is refused"},
        {RIGHTS_SUDO, "port = comedi:/dev/comedi0", {"--port", "comedi:/dev/comedi0"}, STARTUP_OK,
         "comedi:/dev/comedi0", 0x300, ""},
        {RIGHTS_SUDO, "port = comedi:/dev/comedi0:1", {"--port", "comedi"}, STARTUP_BAD_OPTION, "", 0,
         "--port comedi:/dev/comedi0:1 with --base 0x300"},
        {RIGHTS_SUDO, "port = comedi:dev", {"--port", "comedi"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 1: port is none of"},
        {RIGHTS_SECURE_EXEC, "base 0x280\x1b", {"--port", "direct"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 1: the line is not \"name = value\""},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + (c.settings != nullptr ? c.settings : " (no settings)"));
        if (c.settings != nullptr && geteuid() != 0) {
            skipped = true;  // settings must be root's, and only root can make them so
            continue;
        }
        if (c.settings != nullptr) {
            Settings(c.settings);
        } else {
            unlink(rights.siteSettings.c_str());
        }
        rights.kind = c.kind;
        const std::string message = ExpectParse(c.args, rights, c.result, c.port, c.base, c.message);
        if (c.result != STARTUP_OK) {
            EXPECT_TRUE(OneLine(message)) << message;
            if (c.result == STARTUP_BAD_OPTION && message.find("/dev/port would") == std::string::npos) {
                EXPECT_NE(message.find(QuotedName(rights.siteSettings)), std::string::npos) << message;
            }
        }
    }
    if (skipped) {
        GTEST_SKIP() << "the cases with a settings file need root, which makes them root's";
    }
}

// The settings are read with the user's own file rights (a program given
// capabilities runs as its user), so they must be readable by everyone.
TEST_F(SiteSettingsTest, SettingsTheUserCannotReadAreNamed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "reading as another user needs root";
    }
    Settings("base = 0x280");
    chmod(rights.siteSettings.c_str(), 0600);
    chmod(dir.c_str(), 0755);
    const pid_t child = fork();
    if (child == 0) {
        STARTUP_OPTIONS options;
        std::string message;
        const bool named = setresuid(65534, 65534, 65534) == 0 &&
                           Parse({"--port", "direct"}, &options, &message, rights) == STARTUP_CANNOT_OPEN &&
                           message.find(std::string(std::strerror(EACCES)) +
                                        "; every user of the program must be able to read it: chmod 644") !=
                               std::string::npos;
        _exit(named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A settings file that someone besides root could have written is refused,
// and so is anything that is not a plain file of its own.
TEST_F(SiteSettingsTest, SettingsThatAreNotRootsAloneAreRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving the settings to another user needs root";
    }
    const std::string path = rights.siteSettings;
    const struct {
        const char* name;
        std::function<int()> make;  // 0 when made
        const char* message;
    } cases[] = {
        {"group-writable", [&] { Settings("base = 0x70"); return chmod(path.c_str(), 0664); },
         "its group or others may write to it; the administrator makes it root's alone: chown root:root"},
        {"writable by all", [&] { Settings("base = 0x70"); return chmod(path.c_str(), 0646); },
         "its group or others may write to it"},
        {"another owner", [&] { Settings("base = 0x70"); return chown(path.c_str(), 65534, 0); },
         "it belongs to user 65534, not root"},
        {"a symbolic link", [&] { Settings("base = 0x70"); rename(path.c_str(), (dir + "/real").c_str());
                                  return symlink((dir + "/real").c_str(), path.c_str()); },
         "it is a symbolic link"},
        {"a directory", [&] { return mkdir(path.c_str(), 0755); }, "it is not a regular file"},
        {"a FIFO", [&] { return mkfifo(path.c_str(), 0644); }, "it is not a regular file"},
        {"too long", [&] { Settings(std::string(70000, '#')); return 0; }, "it is longer than 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.make(), 0) << std::strerror(errno);
        STARTUP_OPTIONS options;
        std::string message;
        EXPECT_EQ(Parse({"--port", "direct"}, &options, &message, rights), STARTUP_CANNOT_OPEN);
        EXPECT_NE(message.find("cannot use the settings file " + QuotedName(path) + ": " + c.message),
                  std::string::npos)
            << message;
        // Every start reads the machine's settings, the user's own rights
        // too; only a start that takes nothing from them does not.
        STARTUP_RIGHTS own;
        own.siteSettings = path;
        EXPECT_EQ(Parse({"--port", "direct"}, &options, &message, own), STARTUP_CANNOT_OPEN) << message;
        EXPECT_EQ(Parse({"--port", "sim", "--base", "300"}, &options, &message, own), STARTUP_OK) << message;
        unlink(path.c_str());
        rmdir(path.c_str());
        unlink((dir + "/real").c_str());
    }
}

// Every start takes the card from the user's own file, then from the
// machine's, and the command line overrides both; raised rights read only
// the machine's.
TEST_F(SiteSettingsTest, UserFileThenMachineFileThenCommandLine) {
    const std::string user = dir + "/user.conf";
    rights.userSettings = user;
    const char* NONE = nullptr;
    const struct {
        STARTUP_RIGHTS_KIND kind;
        const char* user;
        const char* machine;
        std::vector<std::string> args;
        const char* port;
        uint16_t base;
    } cases[] = {
        {RIGHTS_OWN, NONE, NONE, {}, "sim", 0x300},
        {RIGHTS_OWN, "port = direct\nbase = 0x280", NONE, {}, "direct", 0x280},
        {RIGHTS_OWN, NONE, "port = /dev/port\nbase = 0x2a0", {}, "/dev/port", 0x2a0},
        // Where both set a key the user's own choice wins.
        {RIGHTS_OWN, "base = 0x280", "port = direct\nbase = 0x2a0", {}, "direct", 0x280},
        {RIGHTS_OWN, "port = /dev/port", "port = direct\nbase = 0x2a0", {}, "/dev/port", 0x2a0},
        {RIGHTS_OWN, "port = direct\nbase = 0x280", "base = 0x2a0", {"--base", "2c0"}, "direct", 0x2c0},
        {RIGHTS_OWN, "port = direct\nbase = 0x280", "port = direct", {"--port", "sim"}, "sim", 0x280},
        // Raised rights: the user's file does not count.
        {RIGHTS_SECURE_EXEC, "base = 0x280", "port = direct\nbase = 0x2a0", {}, "direct", 0x2a0},
        {RIGHTS_SUDO, "port = direct\nbase = 0x280", NONE, {}, "sim", 0x300},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " user: " + (c.user ? c.user : "-") +
                     " machine: " + (c.machine ? c.machine : "-"));
        if (c.machine != nullptr && geteuid() != 0) {
            skipped = true;  // the machine's settings must be root's
            continue;
        }
        unlink(user.c_str());
        if (c.user != nullptr) {
            std::ofstream(user) << c.user;
        }
        if (c.machine != nullptr) {
            Settings(c.machine);
        } else {
            unlink(rights.siteSettings.c_str());
        }
        rights.kind = c.kind;
        STARTUP_OPTIONS options;
        std::string message;
        ASSERT_EQ(Parse(c.args, &options, &message, rights), STARTUP_OK) << message;
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.base, c.base);
    }
    unlink(user.c_str());
    if (skipped) {
        GTEST_SKIP() << "the cases with the machine's settings need root, which makes them root's";
    }
}

// The user's file is the user's (or root's), written by nobody else, and
// a line it does not understand is named with the file and the line.
TEST_F(SiteSettingsTest, AUserFileThatCannotBeUsedIsNamed) {
    const std::string real = dir + "/dotfiles.conf";
    const std::string user = UserFileAlone();
    const struct {
        const char* name;
        std::function<int()> make;  // 0 when made
        int result;
        const char* message;
    } cases[] = {
        {"a line not understood", [&] { std::ofstream(user) << "base = 0x280\nbogus = 1\n"; return 0; },
         STARTUP_CANNOT_OPEN, "line 2: unknown setting \"bogus\"; known: base, port"},
        {"writable by others", [&] { std::ofstream(user) << "base = 0x280"; return chmod(user.c_str(), 0646); },
         STARTUP_CANNOT_OPEN, "its group or others may write to it; make it your own and writable by you alone"},
        {"a link", [&] { std::ofstream(real) << "bogus = a secret"; chmod(real.c_str(), 0600);
                         return symlink(real.c_str(), user.c_str()); },
         STARTUP_CANNOT_OPEN, "it is a symbolic link; it must be a file of its own"},
        {"another user's",
         [&] {
             std::ofstream(user) << "base = 0x280";
             return geteuid() == 0 ? chown(user.c_str(), 65534, 65534) : -2;
         },
         STARTUP_CANNOT_OPEN, "it belongs to user 65534, not to you"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int made = c.make();
        if (made == -2) {
            continue;  // giving a file away needs root
        }
        ASSERT_EQ(made, 0) << std::strerror(errno);
        STARTUP_OPTIONS options;
        std::string message;
        EXPECT_EQ(Parse({}, &options, &message, rights), c.result) << message;
        if (c.result == STARTUP_OK) {
            EXPECT_EQ(options.base, 0x280);
        } else {
            EXPECT_NE(message.find("cannot use the settings file " + QuotedName(user) + ": " + c.message),
                      std::string::npos) << message;
            EXPECT_TRUE(OneLine(message)) << message;
            EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        }
        unlink(user.c_str());
        unlink(real.c_str());
    }
}

// With the user's own rights the files hold defaults: the user's own takes
// every --port form, and a key the command line gives is not taken from a
// file, nor judged there; every other line still has to be understood.
TEST_F(SiteSettingsTest, TheCommandLineWinsOverAFilesValue) {
    const std::string user = UserFileAlone();
    const struct {
        const char* text;
        std::vector<std::string> args;
        int result;
        const char* port;
        uint16_t base;
        const char* message;  // a piece of the message when refused
    } cases[] = {
        {"port = sim\nbase = 0x280", {}, STARTUP_OK, "sim", 0x280, ""},
        {"port = /srv/card/ports", {}, STARTUP_OK, "/srv/card/ports", 0x300, ""},
        {"port = comedi:/dev/comedi1:2", {}, STARTUP_OK, "comedi:/dev/comedi1:2", 0x300, ""},
        {"port = comedi:bogus\nbase = 0x280", {"--port", "sim"}, STARTUP_OK, "sim", 0x280, ""},
        {"port = direct\nbase = 12g", {"--base", "2a0"}, STARTUP_OK, "direct", 0x2a0, ""},
        {"port = a\nport = b\nbase = 0x280", {"--port=sim"}, STARTUP_OK, "sim", 0x280, ""},
        {"prot = direct", {"--port", "sim"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 1: unknown setting \"prot\"; known: base, port"},
        {"port = comedi:bogus\nbase = 12g", {"--port", "sim"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 2: base \"12g\" is not a hexadecimal address up to 0xfffc"},
        {"port = comedi:bogus", {"--base", "300"}, STARTUP_CANNOT_OPEN, "", 0,
         "line 1: port \"comedi:bogus\" is none of sim, direct, comedi[:DEV[:SUB]] and the path of a port file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + testing::PrintToString(c.args));
        unlink(user.c_str());
        std::ofstream(user) << c.text;
        chmod(user.c_str(), 0644);
        ExpectParse(c.args, rights, c.result, c.port, c.base,
                    "cannot use the settings file " + QuotedName(user) + ": " + c.message);
    }
    unlink(user.c_str());
}

// A value a file set is traced to the file and its line at every stage:
// a port or base that cannot be opened names them too, and a byte-order
// mark at the start of the file is nothing (its first line is line 1).
TEST_F(SiteSettingsTest, AValueThatCannotBeUsedNamesItsFileAndLine) {
    const std::string user = UserFileAlone();
    const std::string missing = dir + "/no-port";
    const std::string source = "the settings file " + QuotedName(user) + ", line ";
    const struct {
        std::string text;
        std::vector<std::string> args;
        int parsed;
        std::string portSource, baseSource;  // "": not from the file
        std::string opened;  // the end of the message when the port cannot be opened; "": it opens
    } cases[] = {
        {"port = " + missing + "\n", {}, STARTUP_OK, source + "1", "",
         " The port is set in " + source + "1."},
        {"# the card\nbase = 2a0\n\nport = " + missing, {}, STARTUP_OK, source + "4", source + "2",
         " The port is set in " + source + "4, the base in " + source + "2."},
        {"base = 2a0", {"--port", missing}, STARTUP_OK, "", source + "1", " The base is set in " + source + "1."},
        {"port = " + missing, {"--port", "sim"}, STARTUP_OK, "", "", ""},
        {"\xEF\xBB\xBFport = sim\nbase = 0x2a0\n", {}, STARTUP_OK, source + "1", source + "2", ""},
        {"\xEF\xBB\xBF\nbogus = 1", {}, STARTUP_CANNOT_OPEN, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + testing::PrintToString(c.args));
        unlink(user.c_str());
        std::ofstream(user) << c.text;
        chmod(user.c_str(), 0644);
        STARTUP_OPTIONS options;
        std::string message;
        ASSERT_EQ(Parse(c.args, &options, &message, rights), c.parsed) << message;
        if (c.parsed != STARTUP_OK) {
            EXPECT_EQ(message, "cannot use the settings file " + QuotedName(user) + ": line 2: unknown setting "
                               "\"bogus\"; known: base, port");
            continue;
        }
        EXPECT_EQ(options.portSource, c.portSource);
        EXPECT_EQ(options.baseSource, c.baseSource);
        const int opened = OpenStartupPort(options, &message, dir.c_str());
        AbandonStartupPort();
        EXPECT_EQ(opened, c.opened.empty() ? STARTUP_OK : STARTUP_CANNOT_OPEN) << message;
        if (!c.opened.empty()) {
            ASSERT_GE(message.size(), c.opened.size());
            EXPECT_EQ(message.substr(message.size() - c.opened.size()), c.opened) << message;
            EXPECT_TRUE(OneLine(message)) << message;
        }
    }
    unlink(user.c_str());
}

// A line is quoted only from a file of the starting user's own: through
// sudo the machine's file is root's, and what it holds stays unsaid.
TEST_F(SiteSettingsTest, OnlyTheStartingUsersOwnFileIsQuoted) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a file of root's and a start through sudo need root";
    }
    Settings("root:$y$secret-hash:19000:0:99999:7:::\n");
    setenv("SUDO_UID", "65534", 1);
    setenv("SUDO_GID", "65534", 1);
    rights.kind = RIGHTS_SUDO;
    STARTUP_OPTIONS options;
    std::string message;
    EXPECT_EQ(Parse({"--port", "direct"}, &options, &message, rights), STARTUP_CANNOT_OPEN);
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");
    EXPECT_NE(message.find(QuotedName(rights.siteSettings) + ": line 1: the line is not \"name = value\""),
              std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    // Root's own start quotes root's own file.
    rights.kind = RIGHTS_OWN;
    EXPECT_EQ(Parse({}, &options, &message, rights), STARTUP_CANNOT_OPEN);
    EXPECT_NE(message.find("secret-hash"), std::string::npos) << message;
}

}  // namespace
