// The trace under hostile targets and full disks: never through a symbolic
// link, an existing file emptied only when the trace opens, a FIFO without
// reader refused at once, a reader that goes away or a disk that fills
// ending the trace at a whole line while the accesses go on, the limit
// kept to the byte with a closing line, and a long run of one access
// counted in a line of its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/port/port_fault.h"
#include "platform/port/port_trace.h"
#include "platform/port/portio.h"
#include "tests/platform/port/temp_folder.h"

namespace {

// Port C always reads 0x10; writes go nowhere.
uint8_t ReadyIn(void* /*context*/, uint16_t /*port*/) { return 0x10; }
void NowhereOut(void* /*context*/, uint16_t /*port*/, uint8_t /*value*/) {}
const PORT_TRANSPORT READY_CARD{ReadyIn, NowhereOut, nullptr};

std::vector<PORT_FAULT_KIND> FaultsSeen;
void NoteFault(const PORT_FAULT& fault) { FaultsSeen.push_back(fault.kind); }

class PortTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        FaultsSeen.clear();
        SetPortFaultHandler(NoteFault);
    }
    void TearDown() override {
        SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
        ClosePortTrace();
        SetPortFaultHandler(nullptr);
    }
    std::string Path(const std::string& name) { return folder.Path(name); }
    // Opens the trace around the ready card and installs it.
    bool Open(const std::string& path, uint64_t limit = PORT_TRACE_LIMIT_DEFAULT) {
        PORT_TRANSPORT traced{};
        if (!OpenPortTrace(path, path, limit, READY_CARD, &traced, &reason)) {
            return false;
        }
        SetPortTransport(traced);
        return true;
    }
    // Every line but those beginning with "#" is an access line.
    static void ExpectWholeAccessLines(const std::string& trace) {
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), '\n') << "the trace ends inside a line";
        std::istringstream in(trace);
        for (std::string line; std::getline(in, line);) {
            if (line[0] != '#') {
                ASSERT_TRUE(line == "in 0x302 0x10" || line == "in 0x301 0x10" || line == "out 0x300 0x02")
                    << "\"" << line << "\"";
            }
        }
    }

    TEMP_FOLDER folder;
    const std::string& dir = folder.dir;
    std::string reason;
};

TEST_F(PortTraceTest, NeverOpenedThroughASymbolicLink) {
    const std::string target = Path("target");
    WriteWholeFile(target, "kept\n");
    const std::string link = Path("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string dangling = Path("dangling");
    ASSERT_EQ(symlink(Path("made-through-link").c_str(), dangling.c_str()), 0);
    for (const std::string& path : {link, dangling}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Open(path));
        EXPECT_EQ(errno, ELOOP);
        EXPECT_EQ(reason, std::strerror(ELOOP));
    }
    EXPECT_EQ(ReadWholeFile(target), "kept\n");
    EXPECT_NE(access((dir + "/made-through-link").c_str(), F_OK), 0) << "a file was made through the link";
    // A link further up the path is the user's own business.
    const std::string linkedDir = Path("linked-dir");
    ASSERT_EQ(symlink(dir.c_str(), linkedDir.c_str()), 0);
    Path("through-dir");
    EXPECT_TRUE(Open(linkedDir + "/through-dir")) << reason;
}

TEST_F(PortTraceTest, ExistingFileIsEmptiedOnlyWhenTheTraceOpens) {
    const std::string path = Path("trace");
    WriteWholeFile(path, "an earlier trace\n");
    EXPECT_FALSE(Open(path, PORT_TRACE_LIMIT_MIN - 1));  // refused before the file is touched
    EXPECT_EQ(ReadWholeFile(path), "an earlier trace\n");
    ASSERT_TRUE(Open(path)) << reason;
    EXPECT_EQ(ReadWholeFile(path), "");
    PortIn(0x302);
    ClosePortTrace();
    EXPECT_EQ(ReadWholeFile(path), "in 0x302 0x10\n");
}

TEST_F(PortTraceTest, FifoWithoutReaderIsRefusedAtOnce) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(10);  // a start that waits for a reader ends the test program
    EXPECT_FALSE(Open(fifo));
    alarm(0);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(reason, std::strerror(ENXIO));
}

TEST_F(PortTraceTest, ReaderThatGoesAwayEndsTheTraceNotTheProgram) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(Open(fifo)) << reason;
    PortIn(0x302);
    FlushPortTrace();
    char line[32] = {};
    ASSERT_EQ(read(reader, line, sizeof line), 14);
    EXPECT_EQ(std::string(line), "in 0x302 0x10\n");
    close(reader);
    testing::internal::CaptureStderr();
    PortIn(0x302);
    FlushPortTrace();  // SIGPIPE would end the test program here
    PortIn(0x302);
    FlushPortTrace();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(PortIn(0x302), 0x10);  // the card is still reached
    EXPECT_EQ(FaultsSeen, std::vector<PORT_FAULT_KIND>{PORT_FAULT_TRACE});
    EXPECT_NE(stderrText.find(std::strerror(EPIPE)), std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find('\n'), stderrText.size() - 1) << "one line: " << stderrText;
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "a SIGPIPE is left waiting";
}

// A pipe reaches the trace only as one of the descriptors the program was
// started with (/dev/fd/N, a link into /proc): it is written there without
// following the link.
TEST_F(PortTraceTest, InheritedDescriptorIsWrittenWithoutFollowingTheLink) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int readOnly = open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);
    NoteStartDescriptors();
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        SCOPED_TRACE(prefix);
        ASSERT_TRUE(Open(prefix + std::to_string(ends[1]))) << reason;
        PortIn(0x302);
        ClosePortTrace();
        char line[32] = {};
        ASSERT_EQ(read(ends[0], line, sizeof line), 14);
        EXPECT_EQ(std::string(line), "in 0x302 0x10\n");
    }
    EXPECT_EQ(write(ends[1], "x", 1), 1) << "the program's own descriptor was closed";
    close(ends[0]);
    EXPECT_FALSE(Open("/dev/fd/" + std::to_string(ends[1])));
    EXPECT_EQ(errno, ENXIO) << "as for a FIFO without reader";
    close(ends[1]);
    EXPECT_FALSE(Open("/dev/fd/" + std::to_string(ends[1])));
    EXPECT_EQ(errno, EBADF) << "not open";
    EXPECT_FALSE(Open("/proc/self/fd/" + std::to_string(readOnly)));
    EXPECT_EQ(errno, EBADF) << "open for reading only";
    close(readOnly);
    for (const char* other : {"/dev/fd/", "/dev/fd/1x", "/dev/fd/../fd/1", "/proc/self/fd/1/x"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(Open(other));  // anything else is a path like any other, and no file of these is made
    }
}

// A trace appended to a file already past 4 GiB (sparse here) goes on at
// its end, on 32-bit systems as on 64-bit ones.
TEST_F(PortTraceTest, TraceAppendedPastFourGibibytes) {
    const std::string path = Path("large");
    constexpr int64_t LARGE = (int64_t(5) << 30) + 3;  // 5 GiB and 3 bytes
    const int appending = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(appending, 0) << std::strerror(errno);
    ASSERT_EQ(ftruncate(appending, LARGE), 0) << std::strerror(errno);
    NoteStartDescriptors();
    ASSERT_TRUE(Open("/dev/fd/" + std::to_string(appending))) << reason;
    PortIn(0x302);
    ClosePortTrace();
    close(appending);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0) << std::strerror(errno);
    EXPECT_EQ(int64_t(status.st_size), LARGE + 14);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char line[15] = {};
    EXPECT_EQ(pread(fd, line, 14, LARGE), 14);
    close(fd);
    EXPECT_STREQ(line, "in 0x302 0x10\n");
}

// A descriptor the program opened itself (the port, a lock file) is never a
// trace, whatever its number: only those open at the start are.
TEST_F(PortTraceTest, DescriptorsOpenedAfterTheStartAreRefused) {
    NoteStartDescriptors();
    const std::string file = Path("own");
    const int own = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(own, 0);
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/", "/dev/fd/000"}) {
        SCOPED_TRACE(prefix);
        EXPECT_FALSE(Open(prefix + std::to_string(own)));
        EXPECT_EQ(errno, EBADF);
    }
    struct stat status {};
    ASSERT_EQ(fstat(own, &status), 0);
    EXPECT_EQ(status.st_size, 0) << "the descriptor was written";
    close(own);
    const struct {
        const char* path;
        int fd;
    } names[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/0", 0}, {"/proc/self/fd/17", 17},
                 {"/dev/fd/", -1}, {"/dev/fd/1x", -1}, {"/proc/1/fd/1", -1}, {"/dev/fd/1234567", -1}};
    for (const auto& name : names) {
        EXPECT_EQ(PortTraceDescriptor(name.path), name.fd) << name.path;
    }
}

TEST_F(PortTraceTest, LimitIsKeptToTheByteWithAClosingLine) {
    const std::string note = " bytes reached; later accesses are not recorded\n";
    for (const uint64_t limit : {uint64_t{1024}, uint64_t{1025}, uint64_t{100000}, uint64_t{200003}}) {
        SCOPED_TRACE(limit);
        const std::string path = Path("limited-" + std::to_string(limit));
        ASSERT_TRUE(Open(path, limit)) << reason;
        testing::internal::CaptureStderr();
        // Two line lengths (14 and 15 bytes), so the limit falls anywhere in a line.
        for (uint64_t n = 0; n < limit / 7; ++n) {
            if (n % 2 == 0) {
                PortIn(0x302);
            } else {
                PortOut(0x300, 0x02);
            }
        }
        ClosePortTrace();
        const std::string stderrText = testing::internal::GetCapturedStderr();
        const std::string trace = ReadWholeFile(path);
        const std::string closing = "# trace limit of " + std::to_string(limit) + note;
        ASSERT_GE(trace.size(), closing.size());
        EXPECT_LE(trace.size(), limit);
        EXPECT_GT(trace.size() + 15, limit) << "room for another line was left";
        EXPECT_EQ(trace.substr(trace.size() - closing.size()), closing);
        ExpectWholeAccessLines(trace);
        EXPECT_NE(stderrText.find("reached its limit of " + std::to_string(limit) + " bytes"), std::string::npos)
            << stderrText;
        EXPECT_EQ(stderrText.find('\n'), stderrText.size() - 1) << "one line: " << stderrText;
        EXPECT_TRUE(FaultsSeen.empty()) << "the limit is no fault";
    }
}

TEST_F(PortTraceTest, FullDeviceEndsTheTraceOnceAndTheAccessesGoOn) {
    // A full device of the test's own, never the system's.
    const std::string full = Path("full");
    if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "no device node like /dev/full can be made here (mknod needs root): " << std::strerror(errno);
    }
    ASSERT_TRUE(Open(full)) << reason;
    testing::internal::CaptureStderr();
    for (int n = 0; n < 20000; ++n) {  // several buffers' worth, none repeated
        ASSERT_EQ(PortIn(n % 2 == 0 ? 0x302 : 0x301), 0x10);
    }
    FlushPortTrace();
    ClosePortTrace();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FaultsSeen, std::vector<PORT_FAULT_KIND>{PORT_FAULT_TRACE});
    EXPECT_NE(stderrText.find("writing the port trace " + full + " failed: " + std::string(std::strerror(ENOSPC))),
              std::string::npos)
        << stderrText;
    EXPECT_EQ(stderrText.find('\n'), stderrText.size() - 1) << "one line: " << stderrText;
}

// A file size limit makes the kernel write part of a buffer and then
// refuse, as a disk that fills does.
TEST_F(PortTraceTest, WriteCutShortEndsTheFileAtAWholeLine) {
    // The trace's own file, and a file the program was started with open
    // for appending, which already holds a line of someone else.
    const std::string earlier = "# an earlier line\n";
    for (const bool inherited : {false, true}) {
        SCOPED_TRACE(inherited ? "inherited, appending" : "own file");
        FaultsSeen.clear();
        const std::string path = Path(inherited ? "appended" : "cut");
        int appending = -1;
        if (inherited) {
            WriteWholeFile(path, earlier);
            appending = open(path.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(appending, 0);
            NoteStartDescriptors();
            ASSERT_TRUE(Open("/dev/fd/" + std::to_string(appending))) << reason;
        } else {
            ASSERT_TRUE(Open(path)) << reason;
        }
        constexpr rlim_t MAX_FILE_BYTES = 100003;  // inside a line, inside a buffer
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        const rlimit small{MAX_FILE_BYTES, before.rlim_max};
        auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        testing::internal::CaptureStderr();
        for (int n = 0; n < 20000; ++n) {
            PortIn(n % 2 == 0 ? 0x302 : 0x301);  // lines of 14 bytes, none repeated
        }
        FlushPortTrace();
        const std::string stderrText = testing::internal::GetCapturedStderr();
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        ClosePortTrace();
        if (appending >= 0) {
            close(appending);
        }
        const std::string trace = ReadWholeFile(path);
        const size_t kept = inherited ? earlier.size() : 0;
        EXPECT_EQ(trace.size(), kept + (MAX_FILE_BYTES - kept) / 14 * 14);
        EXPECT_EQ(trace.substr(0, kept), inherited ? earlier : "");
        ExpectWholeAccessLines(trace);
        EXPECT_EQ(FaultsSeen, std::vector<PORT_FAULT_KIND>{PORT_FAULT_TRACE});
        EXPECT_NE(stderrText.find("last whole line"), std::string::npos) << stderrText;
    }
}

TEST_F(PortTraceTest, ARunOfOneAccessIsCountedFromAThousandRepeats) {
    const std::string read = "in 0x302 0x10\n";
    for (const uint64_t repeats : {uint64_t{0}, uint64_t{1}, uint64_t{999}, uint64_t{1000}, uint64_t{7190000}}) {
        SCOPED_TRACE(repeats);
        const std::string path = Path("run-" + std::to_string(repeats));
        ASSERT_TRUE(Open(path)) << reason;
        PortOut(0x300, 0x02);
        for (uint64_t n = 0; n <= repeats; ++n) {
            PortIn(0x302);
        }
        PortOut(0x300, 0x02);
        PortOut(0x300, 0x02);  // a write repeated once, as a start pulse does
        ClosePortTrace();
        std::string run;
        if (repeats < 1000) {
            for (uint64_t n = 0; n <= repeats; ++n) {
                run += read;
            }
        } else {
            run = read + "# repeated " + std::to_string(repeats) + " times\n";
        }
        EXPECT_EQ(ReadWholeFile(path), "out 0x300 0x02\n" + run + "out 0x300 0x02\nout 0x300 0x02\n");
    }
}

// What is written when the program goes idle is whole: a run under way
// is told up to there, and goes on as a run of its own.
TEST_F(PortTraceTest, ARunIsToldWhenTheTraceIsWrittenOut) {
    const std::string path = Path("idle");
    ASSERT_TRUE(Open(path)) << reason;
    for (int n = 0; n < 1500; ++n) {
        PortIn(0x302);
    }
    FlushPortTrace();
    EXPECT_EQ(ReadWholeFile(path), "in 0x302 0x10\n# repeated 1499 times\n");
    for (int n = 0; n < 3; ++n) {
        PortIn(0x302);
    }
    ClosePortTrace();
    EXPECT_EQ(ReadWholeFile(path), "in 0x302 0x10\n# repeated 1499 times\nin 0x302 0x10\nin 0x302 0x10\nin 0x302 0x10\n");
}

}  // namespace
