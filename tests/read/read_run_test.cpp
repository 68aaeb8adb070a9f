// Runs of several frames on the virtual clock: readouts start an interval
// apart, a not-ready instrument is asked again every 10 ms until --timeout,
// SIGINT, SIGTERM and SIGHUP end a run between frames with every finished
// frame written, readouts whose wait ran out give exit code 4, and an output
// that fails (cut back to its last whole frame) or closes ends the run as
// it should.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/scope.h"
#include "read/frames.h"
#include "tests/display/number_locales.h"
#include "tests/read/read_harness.h"

namespace {

constexpr uint64_t MS = 1000;  // microseconds
constexpr size_t RAW_FRAME = 2048;

// The utc column of each frame of a numbered CSV, in order.
std::vector<std::string> FrameTimes(const std::string& csv) {
    std::vector<std::string> times;
    size_t at = csv.find('\n') + 1;
    while (at < csv.size()) {
        const size_t comma = csv.find(',', at);
        const size_t next = csv.find(',', comma + 1);
        const std::string utc = csv.substr(comma + 1, next - comma - 1);
        if (times.empty() || times.back() != utc) times.push_back(utc);
        at = csv.find('\n', at) + 1;
    }
    return times;
}

TEST(ReadRun, FramesStartAnIntervalApart) {
    VIRTUAL_TIME time;
    const READ_RESULT result = RunKarvoRead({"--frames", "4", "--interval", "250", "--format", "csv"}, &time);
    ASSERT_EQ(result.code, READ_DONE) << result.messages;
    EXPECT_EQ(FrameTimes(result.output),
              (std::vector<std::string>{"2026-12-23T20:00:01.000Z", "2026-12-23T20:00:01.250Z",
                                        "2026-12-23T20:00:01.500Z", "2026-12-23T20:00:01.750Z"}));
    EXPECT_EQ(time.sleeps, (std::vector<uint64_t>{1250 * MS, 1500 * MS, 1750 * MS}));
    EXPECT_EQ(result.messages, "");
}

TEST(ReadRun, WithoutAnIntervalNoWaitAtAll) {
    VIRTUAL_TIME time;
    const READ_RESULT result = RunKarvoRead({"--frames", "5", "--format", "raw"}, &time);
    ASSERT_EQ(result.code, READ_DONE) << result.messages;
    EXPECT_EQ(result.output.size(), 5 * RAW_FRAME);
    EXPECT_TRUE(time.sleeps.empty());
}

TEST(ReadRun, RawFramesAreTheBytesOfSuccessiveReadouts) {
    const READ_RESULT result = RunKarvoRead({"--frames", "2", "--format", "raw"});
    ASSERT_EQ(result.code, READ_DONE) << result.messages;
    // A fresh card gives the same demo pictures: the second readout's scan
    // is the fourth transfer, the first's the second.
    uint16_t ch1[SAMPLE_COUNT], ch2[SAMPLE_COUNT];
    ReadFreshCard({}, ch1, ch2);
    std::string first;
    for (uint16_t v : ch1) first += static_cast<char>(v);
    for (uint16_t v : ch2) first += static_cast<char>(v);
    ASSERT_EQ(result.output.size(), 2 * RAW_FRAME);
    EXPECT_EQ(result.output.substr(0, RAW_FRAME), first);
    EXPECT_NE(result.output.substr(RAW_FRAME), first);  // the demo has moved
}

TEST(ReadRun, NotReadyWithOneFrameEndsAtOnce) {
    VIRTUAL_TIME time;
    const READ_RESULT result = RunKarvoRead({"--sim-state", "not-ready"}, &time);
    EXPECT_EQ(result.code, READ_NOT_READY);
    EXPECT_EQ(result.messages, "karvo-read: HM 305 NOT READY: RFR not lit\n");
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(time.sleeps.empty());
}

TEST(ReadRun, NotReadyIsAskedEvery10MsUntilTheTimeout) {
    struct Case {
        std::vector<std::string> args;
        uint64_t pollUs;
    };
    const Case cases[] = {
        {{"--frames", "3", "--timeout", "0.5"}, 10 * MS},
        {{"--frames", "3", "--timeout", "0.5", "--interval", "1000"}, 10 * MS},
        {{"--frames", "3", "--timeout", "0.5", "--interval", "4"}, 4 * MS},
        {{"--timeout", "0.5"}, 10 * MS},  // one frame waits too when given a timeout
    };
    for (const Case& c : cases) {
        VIRTUAL_TIME time;
        std::vector<std::string> args = {"--sim-state", "not-ready", "--format", "csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const READ_RESULT result = RunKarvoRead(args, &time);
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.code, READ_NOT_READY) << name;
        EXPECT_NE(result.messages.find("karvo-read: HM 305 NOT READY: RFR not lit; gave up after 0.5 s "
                                       "(--timeout), 0 frames written\n"),
                  std::string::npos)
            << name << ": " << result.messages;
        ASSERT_FALSE(time.sleeps.empty()) << name;
        // Every question is at most one poll after the one before, and the
        // run gives up when the 500 ms are over.
        for (size_t k = 1; k < time.sleeps.size(); ++k) {
            EXPECT_LE(time.sleeps[k] - time.sleeps[k - 1], c.pollUs) << name << " sleep " << k;
        }
        EXPECT_GE(time.sleeps.size(), 500 * MS / c.pollUs) << name;
        EXPECT_GE(time.nowUs, 1500 * MS) << name;
        EXPECT_LT(time.nowUs, 1500 * MS + c.pollUs) << name;
    }
}

// The table and the messages print their numbers as under C whatever the
// process locale: a point in "0.5 s", a comma only where the table puts one.
TEST(ReadRun, NumbersReadTheSameUnderForeignLocales) {
    const std::vector<std::string> table = {"--sim-signal", "ramp", "--channel", "1", "--v-div1", "5 mV"};
    const std::vector<std::string> notReady = {"--sim-state", "not-ready", "--timeout", "0.5"};
    const READ_RESULT plain = RunKarvoRead(table);
    ASSERT_EQ(plain.code, READ_DONE) << plain.messages;
    // Row 0: 0 ms; -127 / 255 x 0.05 V = -0.0249020 V.
    ASSERT_EQ(plain.output.substr(0, plain.output.find('\n') + 1), "0\t-0,024902\r\n");
    for (const char* name : NUMBER_TEST_LOCALES) {
        const ProcessLocale locale(name);
        ASSERT_EQ(locale.Problem(), "");
        const READ_RESULT foreign = RunKarvoRead(table);
        EXPECT_EQ(foreign.code, READ_DONE) << name << ": " << foreign.messages;
        EXPECT_TRUE(foreign.output == plain.output)
            << name << ": the table begins " << foreign.output.substr(0, foreign.output.find('\n'));
        VIRTUAL_TIME time;
        const READ_RESULT waited = RunKarvoRead(notReady, &time);
        EXPECT_EQ(waited.code, READ_NOT_READY) << name;
        EXPECT_EQ(waited.messages,
                  "karvo-read: HM 305 NOT READY: RFR not lit; gave up after 0.5 s (--timeout), 0 frames written\n")
            << name;
    }
}

TEST(ReadRun, ANotReadyWaitWithoutTimeoutEndsOnlyByASignal) {
    for (const uint64_t frames : {3u, 0u}) {
        VIRTUAL_TIME time;
        time.onSleep = [](VIRTUAL_TIME* t) {
            if (t->nowUs >= 61000 * MS) raise(SIGINT);  // a minute of waiting
        };
        const READ_RESULT result = RunKarvoRead(
            {"--sim-state", "not-ready", "--frames", std::to_string(frames), "--format", "raw"}, &time);
        EXPECT_EQ(result.code, frames == 0 ? READ_DONE : READ_STOPPED_SIGINT) << frames;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.messages, "");
        EXPECT_GE(time.sleeps.size(), 6000u);
    }
}

struct SignalCase {
    int signo;
    uint64_t frames;
    int code;
};

TEST(ReadRun, ASignalBetweenFramesEndsTheRunWithTheFinishedFrames) {
    const SignalCase cases[] = {
        {SIGINT, 10, READ_STOPPED_SIGINT},
        {SIGTERM, 10, READ_STOPPED_SIGTERM},
        {SIGHUP, 10, READ_STOPPED_SIGHUP},
        {SIGINT, 0, READ_DONE},
        {SIGTERM, 0, READ_DONE},
    };
    for (const SignalCase& c : cases) {
        VIRTUAL_TIME time;
        const int signo = c.signo;
        time.onSleep = [signo](VIRTUAL_TIME* t) {
            if (t->sleeps.size() == 3) raise(signo);  // before the fourth frame
        };
        const READ_RESULT result = RunKarvoRead(
            {"--frames", std::to_string(c.frames), "--interval", "100", "--format", "raw"}, &time);
        EXPECT_EQ(result.code, c.code) << strsignal(c.signo) << " frames " << c.frames;
        EXPECT_EQ(result.output.size(), 3 * RAW_FRAME);
        EXPECT_EQ(result.messages, "");
    }
}

TEST(ReadRun, ASignalDuringAReadoutLetsItFinish) {
    // The signal comes while the first frame is being read; that frame is
    // written whole, and no second one is begun.
    VIRTUAL_TIME time;
    time.onLinkClock = [](VIRTUAL_TIME* t) {
        if (t->linkReadings == 1) raise(SIGINT);
    };
    const READ_RESULT result = RunKarvoRead({"--frames", "5", "--format", "raw"}, &time);
    EXPECT_EQ(result.code, READ_STOPPED_SIGINT);
    EXPECT_EQ(result.output.size(), RAW_FRAME);
    EXPECT_GT(time.linkReadings, 1u);  // the readout went on after the signal
}

TEST(ReadRun, ReadoutsWhoseWaitRanOutGiveExitCode4) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"--sim-state", "stuck", "--frames", "2"}, READ_WAITS_TIMED_OUT,
         "karvo-read: 2 of 2 frames waited out the 2000 ms limit for the instrument and hold what port B "
         "showed then (exit code 4; --accept-timeouts makes it 0)\n"},
        {{"--sim-state", "stuck", "--accept-timeouts"}, READ_DONE,
         "karvo-read: 1 of 1 frames waited out the 2000 ms limit for the instrument and hold what port B "
         "showed then\n"},
        {{"--sim-state", "hung", "--frames", "2"}, READ_DONE, ""},  // its readouts never wait
        {{"--sim-state", "hung", "--reset"}, READ_WAITS_TIMED_OUT,
         "karvo-read: the reset waited out the 2000 ms limit for the instrument: it never answered "
         "(exit code 4; --accept-timeouts makes it 0)\n"},
        {{"--reset"}, READ_DONE, ""},
        {{"--sim-state", "not-ready", "--reset"}, READ_NOT_READY, "karvo-read: HM 305 NOT READY: RFR not lit\n"},
    };
    for (const Case& c : cases) {
        VIRTUAL_TIME time;
        const uint32_t before = ReadyWaitsTimedOut;
        std::vector<std::string> args = {"--format", "raw"};
        if (c.args.back() == "--reset") args.clear();
        args.insert(args.end(), c.args.begin(), c.args.end());
        const READ_RESULT result = RunKarvoRead(args, &time);
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.code, c.code) << name;
        EXPECT_EQ(result.messages, c.message) << name;
        if (c.args.front() == "--sim-state" && c.args[1] == "stuck") {
            // Written as the readout stored it, frame after frame.
            EXPECT_EQ(result.output.size(), (c.args.size() > 3 ? 2 : 1) * RAW_FRAME) << name;
            EXPECT_GT(ReadyWaitsTimedOut, before) << name;
        }
    }
}

TEST(ReadRun, ASignalsExitCodeWinsOverReadoutsThatWaitedOut) {
    // The stuck instrument's first frame waits out its limit, and the
    // signal comes while it is read: the run was stopped, and says so.
    for (const SignalCase& c : {SignalCase{SIGINT, 5, READ_STOPPED_SIGINT}, SignalCase{SIGTERM, 5, READ_STOPPED_SIGTERM},
                                SignalCase{SIGHUP, 5, READ_STOPPED_SIGHUP}}) {
        VIRTUAL_TIME time;
        const int signo = c.signo;
        time.onLinkClock = [signo](VIRTUAL_TIME* t) {
            if (t->linkReadings == 1) raise(signo);
        };
        const READ_RESULT result =
            RunKarvoRead({"--sim-state", "stuck", "--frames", std::to_string(c.frames), "--format", "raw"}, &time);
        EXPECT_EQ(result.code, c.code) << strsignal(c.signo);
        EXPECT_EQ(result.output.size(), RAW_FRAME) << strsignal(c.signo);
        EXPECT_EQ(result.messages,
                  "karvo-read: 1 of 1 frames waited out the 2000 ms limit for the instrument and hold what port B "
                  "showed then\n")
            << strsignal(c.signo);
    }
}

TEST(ReadRun, AFullDiskEndsTheRunWithTheSystemsReason) {
    // A full device of the test's own (as /dev/full), never the system's.
    char folder[] = "/tmp/karvo-read-full-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string node = std::string(folder) + "/full";
    const bool made = mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    const int full = made ? open(node.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    unlink(node.c_str());
    rmdir(folder);
    if (!made) {
        GTEST_SKIP() << "no device node like /dev/full can be made here (mknod needs root)";
    }
    ASSERT_GE(full, 0) << std::strerror(errno);
    const READ_RESULT result = RunKarvoRead({"--frames", "3"}, nullptr, full);
    close(full);
    EXPECT_EQ(result.code, READ_FAILED);
    EXPECT_EQ(result.messages, "karvo-read: cannot write to the test's output: No space left on device\n");
}

// A file that takes only part of a frame (a disk that fills) is cut back
// to the end of the last whole frame: a torn number would read as a value.
TEST(ReadRun, AFrameThatDoesNotFitIsCutBackToTheLastWholeOne) {
    char path[] = "/tmp/karvo-read-full-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, "x\n", 2), 2);  // an appended file's earlier lines stay
    const int appending = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit small{2 + RAW_FRAME + RAW_FRAME / 2, before.rlim_max};  // a frame and a half
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const READ_RESULT result = RunKarvoRead({"--frames", "3", "--format", "raw"}, nullptr, appending);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result.code, READ_FAILED);
    EXPECT_EQ(result.messages, "karvo-read: cannot write to the test's output: File too large\n");
    struct stat status {};
    ASSERT_EQ(fstat(fd, &status), 0);
    EXPECT_EQ(status.st_size, static_cast<off_t>(2 + RAW_FRAME));
    close(appending);
    close(fd);
}

TEST(ReadRun, AClosedPipeEndsTheRunQuietly) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);
    const READ_RESULT result = RunKarvoRead({"--frames", "0", "--format", "csv"}, nullptr, pipeFds[1]);
    close(pipeFds[1]);
    EXPECT_EQ(result.code, READ_DONE);
    EXPECT_EQ(result.messages, "");
}

// The same on 32-bit systems, past the end of a 32-bit time_t in 2038.
TEST(ReadRun, TheUtcOfAFrame) {
    const struct {
        int64_t utcMs;
        const char* text;
    } cases[] = {
        {1798056000123, "2026-12-23T20:00:00.123Z"},
        {0, "1970-01-01T00:00:00.000Z"},
        {2147483647999, "2038-01-19T03:14:07.999Z"},
        {2147483648000, "2038-01-19T03:14:08.000Z"},
        {4294967296001, "2106-02-07T06:28:16.001Z"},
    };
    for (const auto& c : cases) {
        char text[32];
        EXPECT_EQ(FormatUtc(text, c.utcMs), 24) << c.utcMs;
        EXPECT_STREQ(text, c.text) << c.utcMs;
    }
}

}  // namespace
