// The Comedi transport over a fake comedilib: a readout's runs of clock
// passes sent as lists of INSN_BITS make the very instructions, in the same
// order and with the same reads, as the accesses made one by one; a list
// that stops short or fails is carried on access by access where it
// stopped, and a trace around the transport records each access.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/port/port_comedi.h"
#include "platform/port/port_trace.h"
#include "tests/platform/port/fake_comedi.h"
#include "tests/platform/port/temp_folder.h"

namespace {

constexpr uint16_t BASE = 0x300;
constexpr uint16_t PORT_A = BASE;
constexpr uint16_t PORT_B = BASE + 1;
constexpr uint8_t CLOCK_LOW = 0x12;   // the link's lines with the clock low
constexpr uint8_t CLOCK_HIGH = 0x16;  // and high

// A readout's three runs: channel 1's passes, channel 2's, and the rest.
struct RUN_SHAPE {
    const char* name;
    int first;
    int end;
    bool reads;
    unsigned insns;  // the run's accesses
};
const RUN_SHAPE READOUT_RUNS[] = {
    {"channel 1", 0, 2048, true, 5120},
    {"channel 2", 2048, 4096, true, 5120},
    {"the last passes", 4096, 8193, false, 8194},
};

struct RUN_RESULT {
    std::vector<FAKE_COMEDI_BITS> log;
    std::vector<unsigned> lists;
    std::vector<uint16_t> samples;
    int badInsns = 0;
};

// One run through the Comedi transport, as lists or (lists false) one
// access at a time; traced into tracePath unless it is empty.
RUN_RESULT RunThrough(const RUN_SHAPE& shape, bool lists, const std::string& tracePath = "") {
    FakeComedi.log.clear();
    FakeComedi.lists.clear();
    FakeComedi.badInsns = 0;
    COMEDI_PORT_FORM form;
    form.device = "/dev/comedi-fake";
    PORT_TRANSPORT transport;
    std::string device;
    unsigned subdevice = 0;
    std::string reason;
    std::string remedy;
    EXPECT_TRUE(OpenComediPort(form, BASE, &transport, &device, &subdevice, &reason, &remedy)) << reason;
    if (!lists) {
        transport.passes = nullptr;
    }
    if (!tracePath.empty()) {
        EXPECT_TRUE(OpenPortTrace(tracePath, tracePath, PORT_TRACE_LIMIT_DEFAULT, transport, &transport, &reason))
            << reason;
    }
    SetPortTransport(transport);
    RUN_RESULT result;
    result.samples.assign(shape.reads ? size_t(shape.end - shape.first) / 2 : 0, 0xFFFF);
    PortClockPasses(PORT_CLOCK_PASSES{PORT_A, PORT_B, CLOCK_LOW, CLOCK_HIGH, shape.first, shape.end,
                                      shape.reads ? result.samples.data() : nullptr});
    SetPortTransport(PORT_TRANSPORT{nullptr, nullptr, nullptr});
    ClosePortTrace();
    CloseComediPort();
    result.log = FakeComedi.log;
    result.lists = FakeComedi.lists;
    result.badInsns = FakeComedi.badInsns;
    return result;
}

class ComediRunTest : public testing::Test {
protected:
    void SetUp() override { FakeComedi = FAKE_COMEDI{}; }
    void TearDown() override { FakeComedi = FAKE_COMEDI{}; }
};

TEST_F(ComediRunTest, AReadoutsRunsGoAsOneListOfTheOneByOneInstructions) {
    for (const RUN_SHAPE& shape : READOUT_RUNS) {
        SCOPED_TRACE(shape.name);
        const RUN_RESULT single = RunThrough(shape, false);
        const RUN_RESULT listed = RunThrough(shape, true);
        ASSERT_EQ(single.log.size(), shape.insns);
        EXPECT_TRUE(single.lists.empty());
        EXPECT_EQ(listed.lists, std::vector<unsigned>{shape.insns});
        EXPECT_EQ(listed.log, single.log);
        EXPECT_EQ(listed.samples, single.samples);
        EXPECT_EQ(listed.badInsns, 0);
        // Port A's writes alternate low and high; each read is port B after
        // the instructions before it.
        EXPECT_EQ(single.log[0], (FAKE_COMEDI_BITS{0xFF, CLOCK_LOW}));
        EXPECT_EQ(single.log.back(), (FAKE_COMEDI_BITS{0xFF, CLOCK_HIGH}));
        if (shape.reads) {
            EXPECT_EQ(single.samples[0], 3);  // pass 0's two writes and pass 1's low write came before
            EXPECT_EQ(single.samples.back(), (shape.insns - 2) & 0xFF);
        }
    }
}

// A run of more instructions than the kernel takes in a list goes in
// several, each within its limit.
TEST_F(ComediRunTest, ALongRunIsSplitAtTheKernelsLimit) {
    const RUN_SHAPE longRun{"40000 passes", 0, 40000, false, 80000};
    const RUN_RESULT single = RunThrough(longRun, false);
    const RUN_RESULT listed = RunThrough(longRun, true);
    EXPECT_EQ(listed.lists, (std::vector<unsigned>{65536, 80000 - 65536}));
    EXPECT_EQ(listed.log, single.log);
    EXPECT_EQ(listed.badInsns, 0);
}

// Where the kernel runs fewer instructions than the list holds, or the list
// fails, the accesses go on one at a time from the first that did not
// run: no instruction twice, none left out, every read where it belongs.
TEST_F(ComediRunTest, AShortCountCarriesOnOneAccessAtATimeWhereItStopped) {
    const struct {
        const char* name;
        int runsBeforeStop;
        bool listFails;
    } cases[] = {
        {"none run", 0, false},
        {"after pass 0's low write", 1, false},
        {"before pass 1's read", 3, false},
        {"after pass 1's read", 4, false},
        {"before the last write", 5119, false},
        {"the list fails", -1, true},
    };
    const RUN_SHAPE& shape = READOUT_RUNS[0];
    const RUN_RESULT single = RunThrough(shape, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeComedi.runsBeforeStop = c.runsBeforeStop;
        FakeComedi.listFails = c.listFails;
        const RUN_RESULT listed = RunThrough(shape, true);
        EXPECT_EQ(listed.lists, std::vector<unsigned>{shape.insns});
        EXPECT_EQ(listed.log, single.log);
        EXPECT_EQ(listed.samples, single.samples);
    }
}

// The trace around the transport passes the runs on as lists and records
// each access with what each read returned, line for line as one by one,
// a short count included.
TEST_F(ComediRunTest, ATracedRunGoesAsListsAndIsTracedAccessByAccess) {
    TEMP_FOLDER folder;
    for (const int stop : {-1, 4}) {
        for (const RUN_SHAPE& shape : READOUT_RUNS) {
            SCOPED_TRACE(std::string(shape.name) + ", stopping after " + std::to_string(stop));
            FakeComedi.runsBeforeStop = -1;
            const RUN_RESULT single = RunThrough(shape, false, folder.Path("single"));
            FakeComedi.runsBeforeStop = stop;
            const RUN_RESULT listed = RunThrough(shape, true, folder.Path("listed"));
            EXPECT_EQ(listed.lists, std::vector<unsigned>{shape.insns});
            EXPECT_EQ(listed.log, single.log);
            const std::string trace = ReadWholeFile(folder.Path("single"));
            EXPECT_EQ(ReadWholeFile(folder.Path("listed")), trace);
            EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), shape.insns);
            if (shape.reads) {
                EXPECT_NE(trace.find("out 0x300 0x12\nin 0x301 0x03\nout 0x300 0x16\n"), std::string::npos);
            }
        }
    }
}

}  // namespace
