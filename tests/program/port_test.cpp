// Opening the transports the options choose: the simulated card, a port file
// (a temporary file stands in for /dev/port), the trace around either, and
// the messages when one cannot be opened.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/ppi.h"
#include "link/scope.h"
#include "platform/port/port_trace.h"
#include "platform/port/portio.h"
#include "platform/text/quote.h"
#include "program/startup.h"
#include "program/startup_sim.h"
#include "signal/samples.h"
#include "sim/sim_card.h"
#include "tests/link/recording_port.h"

namespace {

// A file that will not open, the system's reason and the advice expected.
struct REFUSAL {
    // Shown by SCOPED_TRACE, so a failing row can be told from the others.
    const char* name;
    // Goes into the option unchanged; the message must show it as QuotedName writes it.
    std::string path;
    // Has to stand between ": " and ". " in the message, directly after what was refused.
    const char* reason;
    // A fragment that may stand anywhere in the message.
    const char* advice;
};

// Gives each test a folder of its own and afterwards puts back the globals the tests change: the
// transport, the clock, the port A shadow, the base and the sample pointers. Without that, one
// test's card or buffers would still be in use in the next.
class StartupPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/karvo-port-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        CloseStartupPort();
        // Some tests install a virtual clock or a SimCard of their own, both locals of the test
        // body. They are destroyed by the time this runs, so nothing may go on pointing at them.
        RestorePortAndClock();
        PortAShadow = 0;
        PpiBase = PPI_DEFAULT_BASE;
        // The buffers were vectors in the test body and are gone too.
        Ch1Samples = nullptr;
        Ch2Samples = nullptr;
        // Results are ignored because a test may register a name it never creates. The reverse
        // matters: rmdir removes only an empty folder, so each file a test makes there has to be
        // registered through Path.
        for (const auto& f : files) {
            unlink(f.c_str());
        }
        rmdir(dir.c_str());
    }
    // Creates nothing; it only notes the name for TearDown. The newest name is last in the list,
    // which SymlinkLoop relies on.
    std::string Path(const std::string& name) {
        files.push_back(dir + "/" + name);
        return files.back();
    }
    // A stand-in for the I/O space: one byte per port address.
    std::string PortFile(size_t size, const std::vector<std::pair<size_t, uint8_t>>& bytes) {
        // The name is fixed, so a second call in the same test overwrites the first file.
        const std::string path = Path("port");
        std::string content(size, '\0');
        for (const auto& [offset, value] : bytes) {
            // Not range-checked: each offset must be below size. With 0x400 bytes the card's ports
            // at 0x300-0x303 fit.
            content[offset] = static_cast<char>(value);
        }
        // The temporary stream is destroyed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The transport the options name with their trace around it.
    static void OpenTraced(const STARTUP_OPTIONS& options) {
        // The port comes first because the trace is put around the transport already in place. A
        // failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well.
        std::string message;
        ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
        ASSERT_EQ(OpenStartupTrace(options, &message), STARTUP_OK) << message;
    }
    // Two symbolic links pointing at each other; returns the first.
    std::string SymlinkLoop() {
        const std::string loop = Path("loop-a");
        // A link may point at a name that does not exist yet, so loop-a can be made before loop-b.
        EXPECT_EQ(symlink(Path("loop-b").c_str(), loop.c_str()), 0);
        // files.back() is loop-b here, registered by the line before; this link closes the circle.
        EXPECT_EQ(symlink(loop.c_str(), files.back().c_str()), 0);
        return loop;
    }
    // A file that cannot be opened gives an empty string, just as an empty file does.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir;
    std::vector<std::string> files;
};

TEST_F(StartupPortTest, SimulatedCardIsTheDefaultAndSitsAtTheBase) {
    // The second base shows that the card follows the option and does not sit at a fixed address.
    // Each round closes the port, so the next one starts from nothing.
    for (uint16_t base : {uint16_t{0x300}, uint16_t{0x2A0}}) {
        SCOPED_TRACE(base);
        STARTUP_OPTIONS options;
        options.base = base;
        std::string message;
        ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
        ASSERT_NE(StartupSimCard(), nullptr);
        EXPECT_EQ(PortTransport.in, &SimCardIn);  // no wrapper in between
        // The mode word goes to base + 3 and the status is read at base + 2: 0x303 and 0x302 in
        // the first round, 0x2A3 and 0x2A2 in the second.
        PortOut(static_cast<uint16_t>(base + 3), 0x8B);
        EXPECT_EQ(PortIn(static_cast<uint16_t>(base + 2)), 0x10);
        CloseStartupPort();
        EXPECT_EQ(StartupSimCard(), nullptr);
        // 0xFF is what a read gives with no transport installed, so the card has really been taken
        // out of the path.
        EXPECT_EQ(PortIn(static_cast<uint16_t>(base + 2)), 0xFF);
    }
}

TEST_F(StartupPortTest, SimulatedStateReachesTheCard) {
    STARTUP_OPTIONS options;
    options.simState = "not-ready";
    std::string message;
    ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
    PortOut(0x303, 0x8B);
    // The same write and read give 0x10 with the default state, so the 0x00 comes from simState.
    EXPECT_EQ(PortIn(0x302), 0x00);
}

// The simulated card takes a readout's runs of passes whole; a scan through
// it must give what the same card gives when every access goes on its own.
TEST_F(StartupPortTest, SimulatedCardTakesTheReadoutsRunsWhole) {
    STARTUP_OPTIONS options;
    options.base = 0x2A0;
    options.simSignal = "demo";
    std::string message;
    ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
    ASSERT_EQ(PortTransport.passes, &SimCardPasses);
    // The scan finds its ports through this global, so it must equal the base the card was opened
    // at.
    PpiBase = 0x2A0;
    std::vector<uint16_t> ch1(SAMPLE_COUNT, 0);
    std::vector<uint16_t> ch2(SAMPLE_COUNT, 0);
    Ch1Samples = ch1.data();
    Ch2Samples = ch2.data();
    ASSERT_EQ(AcquireScan(), TRUE);
    const SimCard* card = StartupSimCard();
    // Saved now because the second scan starts from a cleared shadow and then overwrites it. Both
    // scans thus begin at 0 and their final values can be compared.
    const uint16_t shadow = PortAShadow;

    // No signal is set here, so the comparison holds only while the default signal is the one
    // "demo" selects.
    SIM_SETTINGS settings;
    settings.base = 0x2A0;
    SimCard single(settings);
    // Only the two access functions and the card are given, without a passes function, so each
    // access reaches this card singly. The first card stays open and can still be questioned
    // below.
    SetPortTransport(PORT_TRANSPORT{SimCardIn, SimCardOut, &single});
    std::vector<uint16_t> singleCh1(SAMPLE_COUNT, 0);
    std::vector<uint16_t> singleCh2(SAMPLE_COUNT, 0);
    Ch1Samples = singleCh1.data();
    Ch2Samples = singleCh2.data();
    PortAShadow = 0;
    ASSERT_EQ(AcquireScan(), TRUE);

    EXPECT_EQ(ch1, singleCh1);
    EXPECT_EQ(ch2, singleCh2);
    EXPECT_EQ(shadow, PortAShadow);
    EXPECT_EQ(std::vector<uint16_t>(card->LastCh1(), card->LastCh1() + SAMPLE_COUNT), ch1);
    EXPECT_EQ(std::vector<uint16_t>(card->LastCh2(), card->LastCh2() + SAMPLE_COUNT), ch2);
    // One transfer for each channel.
    EXPECT_EQ(card->TransfersCompleted(), 2u);
    EXPECT_EQ(single.TransfersCompleted(), 2u);
    EXPECT_EQ(card->InstrumentLines(), single.InstrumentLines());
    EXPECT_EQ(card->Faults().portBReadClockHigh + card->Faults().clockRiseEnableLow +
                  card->Faults().portAWriteNotOutput,
              0u);
}

TEST_F(StartupPortTest, PortFileCarriesEachAccessAtThePortsOffset) {
    // The two bytes differ from each other and from the zero filling, so an access that is off by
    // one port shows up as a wrong value.
    const std::string path = PortFile(0x400, {{0x301, 0x6B}, {0x302, 0x10}});
    STARTUP_OPTIONS options;
    options.port = path;
    std::string message;
    ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
    EXPECT_EQ(PortIn(0x302), 0x10);
    EXPECT_EQ(PortIn(0x301), 0x6B);
    EXPECT_EQ(PortIn(0x300), 0x00);
    PortOut(0x300, 0x0A);
    // Read through a second stream while the port is still open: the write must reach the file at
    // once, not when the port is closed.
    EXPECT_EQ(Read(path)[0x300], 0x0A);
    EXPECT_EQ(PortIn(0x300), 0x0A);
}

TEST_F(StartupPortTest, WholeScanThroughAPortFile) {
    // The file's status byte never clears: each readout waits out its limit
    // on the virtual clock, then stores what port B shows.
    const std::string path = PortFile(0x400, {{0x301, 0x6B}, {0x302, 0x10}});
    STARTUP_OPTIONS options;
    options.port = path;
    std::string message;
    ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
    VIRTUAL_CLOCK clock;
    // Has to be in place before the scan, or the waits would take real time.
    clock.Install();
    std::vector<uint16_t> ch1(SAMPLE_COUNT, 0);
    std::vector<uint16_t> ch2(SAMPLE_COUNT, 0);
    Ch1Samples = ch1.data();
    Ch2Samples = ch2.data();
    // Running out the wait limit is not a failure: the scan still reports TRUE and both buffers
    // are filled.
    ASSERT_EQ(AcquireScan(), TRUE);
    EXPECT_EQ(ch1, std::vector<uint16_t>(SAMPLE_COUNT, 0x6B));
    EXPECT_EQ(ch2, std::vector<uint16_t>(SAMPLE_COUNT, 0x6B));
    const std::string after = Read(path);
    // Where char is signed, 0x8B would read as a negative number and never match, hence the cast.
    EXPECT_EQ(static_cast<uint8_t>(after[0x303]), 0x8B);  // last mode word
    EXPECT_EQ(static_cast<uint8_t>(after[0x300]), 0x04);  // clock high, enable low
}

// Each refusal names the file as typed (escaped onto one line), the ports,
// the system's reason and advice that fits it: rights only for a
// permission error (see the privilege tests), never for a missing file, a
// directory or a loop.
TEST_F(StartupPortTest, PortFileThatCannotBeOpenedIsExplained) {
    const std::string loop = SymlinkLoop();
    const REFUSAL cases[] = {
        {"missing", dir + "/no-such-port", std::strerror(ENOENT), "There is no file"},
        {"missing folder", dir + "/none/port", std::strerror(ENOENT), "There is no file"},
        {"below a file", PortFile(0x400, {}) + "/port", std::strerror(ENOTDIR), "There is no file"},
        {"through a loop", loop + "/port", std::strerror(ELOOP), "loop of symbolic links"},
        {"a directory", dir, std::strerror(EISDIR), "is a directory"},
        {"a loop", loop, std::strerror(ELOOP), "loop of symbolic links"},
        {"control characters", dir + "/new\nline\x1b[2J", std::strerror(ENOENT), "There is no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        STARTUP_OPTIONS options;
        options.port = c.path;
        // Not the default base, so the range in the message, 0x2a0-0x2a3, must be worked out from
        // the option.
        options.base = 0x2A0;
        std::string message;
        EXPECT_EQ(OpenStartupPort(options, &message), STARTUP_CANNOT_OPEN);
        EXPECT_NE(message.find("port file " + QuotedName(c.path) + " for 0x2a0-0x2a3: " + c.reason + ". "),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.advice), std::string::npos) << message;
        EXPECT_EQ(message.find("root"), std::string::npos) << message;
        EXPECT_EQ(message.find("setcap"), std::string::npos) << message;
        // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from counting as negative and
        // so as control characters.
        EXPECT_TRUE(std::none_of(message.begin(), message.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
            << message;
        EXPECT_EQ(PortIn(0x2A2), 0xFF);  // nothing installed
    }
}

// A Comedi device that is not there is attached with the card's own base,
// and the remedy points at the manual page that is installed with the
// program.
TEST_F(StartupPortTest, AMissingComediDeviceIsAttachedAtTheCardsBase) {
    const char* device = "/dev/comedi15";
    // If the device exists, opening it could succeed and would touch real hardware.
    if (access(device, F_OK) == 0) {
        GTEST_SKIP() << device << " exists here";
    }
    STARTUP_OPTIONS options;
    options.port = std::string("comedi:") + device;
    options.base = 0x280;
    std::string message;
    EXPECT_EQ(OpenStartupPort(options, &message), STARTUP_CANNOT_OPEN);
    // The base appears twice, as the card's address and as the argument of comedi_config. The
    // device in the command is comedi0 even though comedi15 was asked for.
    EXPECT_NE(message.find("for an ISA card at 0x280, as root, modprobe comedi comedi_num_legacy_minors=4 && "
                           "modprobe 8255 && comedi_config /dev/comedi0 8255 0x280 (at every boot: man karvo "
                           "shows how)"),
              std::string::npos) << message;
    // The default base would show up here if the command were a fixed text.
    EXPECT_EQ(message.find("0x300"), std::string::npos) << message;
    EXPECT_EQ(message.find("README"), std::string::npos) << message;
}

// Root refused by an immutable file is told what else can stop root, not
// to become root.
TEST_F(StartupPortTest, RootRefusedIsNotToldToRunAsRoot) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make a file immutable";
    }
    const std::string path = PortFile(0x400, {});
    // Opened before the flag is set and kept open, so the same descriptor can clear the flag
    // again. Reading is enough for both ioctls.
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The present flags are read first so that the others are kept; if that fails, && skips the
    // change altogether.
    const bool immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    STARTUP_OPTIONS options;
    options.port = path;
    std::string message;
    // The result is only stored here. A fatal assertion at this point would leave the test with
    // the flag still set, and TearDown could not delete an immutable file. STARTUP_OK is just a
    // filler, since the test is skipped in that case.
    const int result = immutable ? OpenStartupPort(options, &message) : STARTUP_OK;
    if (immutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
    if (!immutable) {
        GTEST_SKIP() << "the file system of " << dir << " keeps no immutable flag";
    }
    EXPECT_EQ(result, STARTUP_CANNOT_OPEN);
    // An immutable file is refused with EPERM, unlike the EACCES of missing file permissions.
    EXPECT_NE(message.find(std::strerror(EPERM)), std::string::npos) << message;
    EXPECT_NE(message.find("Root was refused too"), std::string::npos) << message;
    EXPECT_EQ(message.find("Run as root"), std::string::npos) << message;
}

TEST_F(StartupPortTest, TraceRecordsEveryAccessInOrder) {
    STARTUP_OPTIONS options;
    options.traceFile = Path("trace.txt");
    ASSERT_NO_FATAL_FAILURE(OpenTraced(options));
    PpiInit();
    IsScopeReady();
    SetControlLine(LINE_ENABLE, 1);
    // Closing writes out the lines the trace still holds in its buffer, so the file is read only
    // afterwards.
    CloseStartupPort();
    // The first three lines come from PpiInit, the read from IsScopeReady and the last from
    // SetControlLine, where the enable line is 0x02 on a port A that was 0x00.
    EXPECT_EQ(Read(options.traceFile),
              "out 0x303 0x80\nout 0x303 0x8b\nout 0x300 0x00\nin 0x302 0x10\nout 0x300 0x02\n");
}

TEST_F(StartupPortTest, ASecondTraceReplacesTheFirstAroundTheSamePort) {
    STARTUP_OPTIONS options;
    std::string message;
    ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << message;
    const std::string first = Path("first.txt");
    const std::string second = Path("second.txt");
    options.traceFile = first;
    ASSERT_EQ(OpenStartupTrace(options, &message), STARTUP_OK) << message;
    PortOut(0x303, 0x8B);
    options.traceFile = second;
    ASSERT_EQ(OpenStartupTrace(options, &message), STARTUP_OK) << message;
    EXPECT_EQ(PortIn(0x302), 0x10);  // still the card, once, and traced once
    CloseStartupPort();
    // Had the second trace been put around the first, the read of 0x302 would be in this file as
    // well.
    EXPECT_EQ(Read(first), "out 0x303 0x8b\n");
    EXPECT_EQ(Read(second), "in 0x302 0x10\n");
}

TEST_F(StartupPortTest, AccessesAfterTheTraceFileIsClosedStillReachThePort) {
    STARTUP_OPTIONS options;
    options.traceFile = Path("closed.txt");
    ASSERT_NO_FATAL_FAILURE(OpenTraced(options));
    ClosePortTrace();  // the traced transport is still in the seam
    PortOut(0x303, 0x8B);
    // More lines than the trace's buffer holds.
    for (int n = 0; n < 10000; ++n) {
        // Each line would take 14 characters, so 10000 of them make 140000 bytes, enough to force
        // a write if lines were still being gathered.
        ASSERT_EQ(PortIn(0x302), 0x10);
    }
    CloseStartupPort();
    EXPECT_EQ(Read(options.traceFile), "");
}

TEST_F(StartupPortTest, TraceOfAWholeScanHasOneLinePerAccess) {
    STARTUP_OPTIONS options;
    options.traceFile = Path("scan.txt");
    // 171 is 0xab, the value the loop below looks for in the port B reads.
    options.simSignal = "constant:171";
    ASSERT_NO_FATAL_FAILURE(OpenTraced(options));
    std::vector<uint16_t> ch1(SAMPLE_COUNT, 0);
    std::vector<uint16_t> ch2(SAMPLE_COUNT, 0);
    Ch1Samples = ch1.data();
    Ch2Samples = ch2.data();
    ASSERT_EQ(AcquireScan(), TRUE);
    EXPECT_EQ(ch1, std::vector<uint16_t>(SAMPLE_COUNT, 171));
    CloseStartupPort();
    const std::string trace = Read(options.traceFile);
    size_t lines = 0;
    size_t sampleReads = 0;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        ++lines;
        sampleReads += line == "in 0x301 0xab" ? 1 : 0;
    }
    // PpiInit and the ready test, then per readout 5 enable and start
    // writes, one status read, 2 x 8193 clock writes and 2048 port-B reads.
    EXPECT_EQ(lines, 4u + 2u * (5u + 1u + 2u * 8193u + 2048u));
    EXPECT_EQ(sampleReads, 2u * 2048u);
}

TEST_F(StartupPortTest, TraceFileThatCannotBeOpenedIsExplained) {
    const std::string loop = SymlinkLoop();
    const REFUSAL cases[] = {
        {"missing folder", dir + "/missing-dir/trace.txt", std::strerror(ENOENT), "folder does not exist"},
        {"a directory", dir, std::strerror(EISDIR), "is a directory"},
        {"a loop", loop, std::strerror(ELOOP), "symbolic link"},
        {"control characters", dir + "/none\r/trace\n", std::strerror(ENOENT), "folder does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        STARTUP_OPTIONS options;
        options.traceFile = c.path;
        std::string message;
        // Opened anew for each row, because a trace that fails to open closes the port too, as the
        // last check shows.
        ASSERT_EQ(OpenStartupPort(options, &message), STARTUP_OK) << "the port itself opens";
        EXPECT_EQ(OpenStartupTrace(options, &message), STARTUP_CANNOT_OPEN);
        EXPECT_NE(message.find("trace file " + QuotedName(c.path) + ": " + c.reason + ". "), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.advice), std::string::npos) << message;
        EXPECT_EQ(message.find("root"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(StartupSimCard(), nullptr);  // nothing left open
    }
}

TEST(PortTraceLine, Format) {
    const struct {
        bool isOut;
        uint16_t port;
        uint8_t value;
        const char* line;
    } cases[] = {
        {true, 0x303, 0x80, "out 0x303 0x80\n"}, {false, 0x302, 0x10, "in 0x302 0x10\n"},
        {true, 0x300, 0x00, "out 0x300 0x00\n"}, {false, 0xFFFC, 0xFF, "in 0xfffc 0xff\n"},
        {true, 0x0, 0x0A, "out 0x0 0x0a\n"},     {false, 0x1002, 0x0B, "in 0x1002 0x0b\n"},
    };
    for (const auto& c : cases) {
        // The text is taken by the returned length, so the test does not depend on a terminating
        // zero.
        char line[PORT_TRACE_LINE_MAX];
        // The port is written without leading zeros and the value always with two digits, both in
        // lower case: port 0x0 with value 0x0A gives "out 0x0 0x0a".
        const int n = FormatPortTraceLine(line, c.isOut, c.port, c.value);
        EXPECT_EQ(std::string(line, static_cast<size_t>(n)), c.line);
    }
}

}  // namespace
