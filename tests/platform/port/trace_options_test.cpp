// The trace's options at start: --trace-limit with its suffixes, refused
// values, and what the trace file open reports when it cannot be used.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "program/startup.h"
#include "tests/platform/port/temp_folder.h"

namespace {

// Checks how the trace options are parsed, described and acted on, judged by the returned status,
// the message text and the options left behind. The first two tests go through Parse, which puts a
// program name in front and hands the parser pointers into its own copy of the strings. The usage
// test needs no parsing, and the last test sets traceFile itself, opening the port before the
// trace and closing it after each case.
int Parse(std::vector<std::string> args, STARTUP_OPTIONS* options, std::string* message) {
    args.insert(args.begin(), "karvo");
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    return ParseStartupOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

TEST(TraceOptions, LimitTakesSizesWithSuffixes) {
    // Suffixes multiply by powers of 1024, so 64M is 64 << 20 = 67108864 bytes. 16777216G is 2^24
    // times 2^30 = 2^54, beyond what 32 bits hold.
    const struct {
        const char* value;
        uint64_t bytes;
    } cases[] = {
        {"1024", 1024},          {"1k", 1024},
        {"1K", 1024},            {"64M", 64ull << 20},
        {"3G", 3ull << 30},      {"1500", 1500},
        {"16777216G", 1ull << 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        STARTUP_OPTIONS options;
        std::string message;
        ASSERT_EQ(Parse({"--trace-limit", c.value}, &options, &message), STARTUP_OK) << message;
        EXPECT_EQ(options.traceLimit, c.bytes);
    }
    STARTUP_OPTIONS defaults;
    EXPECT_EQ(defaults.traceLimit, 1ull << 30);
}

TEST(TraceOptions, LimitRefusesWhatIsNoSize) {
    // 1023 is one below the smallest size accepted above. 17179869184G is 2^34 times 2^30 = 2^64,
    // which would wrap to 0 in 64 bits.
    for (const char* value : {"", "0", "1023", "k", "1kB", "1m", "-1k", "1.5M", "0x400", "1 k",
                              "17179869184G", "9999999999999"}) {
        SCOPED_TRACE(value);
        STARTUP_OPTIONS options;
        std::string message;
        // Joined with "=", the empty value still arrives as part of the option's own argument.
        EXPECT_EQ(Parse({std::string("--trace-limit=") + value}, &options, &message), STARTUP_BAD_OPTION);
        EXPECT_NE(message.find("--trace-limit"), std::string::npos) << message;
        EXPECT_NE(message.find("k, M or G"), std::string::npos) << message;
        // A refused value must leave the default of 1 GiB in place.
        EXPECT_EQ(options.traceLimit, 1ull << 30);
    }
}

TEST(TraceOptions, HelpNamesTheLimit) {
    const std::string usage = StartupUsage("karvo");
    EXPECT_NE(usage.find("--trace-limit SIZE"), std::string::npos) << usage;
    EXPECT_NE(usage.find("(default 1G)"), std::string::npos) << usage;
}

TEST(TraceOptions, TraceThatCannotBeUsedIsExplainedAndClosesThePort) {
    TEMP_FOLDER folder;
    const std::string& dir = folder.dir;
    const std::string fifo = folder.Path("fifo\n");  // a name that must be quoted
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder.Path("link");
    ASSERT_EQ(symlink("/tmp", link.c_str()), 0);
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {fifo, "\"" + dir + "/fifo\\n\": " + std::strerror(ENXIO) + ". "},
        {link, "\"" + dir + "/link\": " + std::strerror(ELOOP) + ". "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        STARTUP_OPTIONS options;
        options.traceFile = c.path;
        std::string message;
        ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
        // The FIFO has no reader, so opening it for writing gives ENXIO; the link gives ELOOP
        // although /tmp exists.
        EXPECT_EQ(OpenStartupTrace(options, &message), STARTUP_CANNOT_OPEN);
        EXPECT_NE(message.find("cannot open trace file " + c.says), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        CloseStartupPort();
    }
}

}  // namespace
