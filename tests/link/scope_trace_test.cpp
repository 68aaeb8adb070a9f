// The exact port traffic of the readout and reset sequences against a
// scripted card: the order and values of every access, the waits on a
// virtual clock (the 2000 ms limit, also across the 32-bit wrap) and what
// lands in the buffers; and the trace file of a scan, line for line for an
// instrument that answers, the wait counted for one that does not.
#include "link/scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/ppi.h"
#include "platform/port/port_trace.h"
#include "platform/port/portio.h"
#include "signal/samples.h"
#include "tests/link/recording_port.h"
#include "tests/platform/port/temp_folder.h"

namespace {

constexpr uint16_t PORT_A = 0x300;
constexpr uint16_t PORT_B = 0x301;
constexpr uint16_t PORT_C = 0x302;
constexpr uint16_t CONTROL = 0x303;
constexpr uint16_t UNTOUCHED = 0xBEEF;  // no readout ever stores this

// The documented readout, access by access, from a given shadow.
void AppendReadout(std::vector<PORT_ACCESS>* trace, uint8_t* shadow, const std::vector<uint8_t>& waitReads,
                   uint8_t portB) {
    auto line = [&](uint8_t mask, bool on) {
        *shadow = static_cast<uint8_t>(on ? (*shadow | mask) : (*shadow & ~mask));
        trace->push_back(Out(PORT_A, *shadow));
    };
    line(0x02, true);
    line(0x08, false);
    line(0x08, true);
    line(0x08, false);
    for (uint8_t v : waitReads) {
        trace->push_back(In(PORT_C, v));
    }
    for (int k = 0; k <= 8192; ++k) {
        line(0x04, false);
        if (k % 2 == 1 && k < 4096) {
            trace->push_back(In(PORT_B, portB));
        }
        line(0x04, true);
    }
    line(0x02, false);
}

std::vector<PORT_ACCESS> InitAndReadyTest(uint8_t portC) {
    return {Out(CONTROL, 0x80), Out(CONTROL, 0x8B), Out(PORT_A, 0x00), In(PORT_C, portC)};
}

std::vector<uint8_t> PortAWrites(const std::vector<PORT_ACCESS>& log) {
    std::vector<uint8_t> writes;
    for (const auto& a : log) {
        if (a.isOut && a.port == PORT_A) {
            writes.push_back(a.value);
        }
    }
    return writes;
}

size_t CountReads(const std::vector<PORT_ACCESS>& log, uint16_t port) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(),
                                             [&](const PORT_ACCESS& a) { return !a.isOut && a.port == port; }));
}

class ScopeTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        PpiBase = PPI_DEFAULT_BASE;
        PortAShadow = 0;
        Ch1Samples = ch1.data();
        Ch2Samples = ch2.data();
        card.Install();
    }
    void TearDown() override {
        RestorePortAndClock();
        PortAShadow = 0;
        Ch1Samples = nullptr;
        Ch2Samples = nullptr;
    }
    void Script(std::vector<uint8_t> portC) {
        card.portCScript = std::move(portC);
        card.portCNext = 0;
    }
    bool BuffersHold(uint16_t value) const {
        return std::all_of(ch1.begin(), ch1.end(), [&](uint16_t s) { return s == value; }) &&
               std::all_of(ch2.begin(), ch2.end(), [&](uint16_t s) { return s == value; });
    }

    std::vector<uint16_t> ch1 = std::vector<uint16_t>(SAMPLE_COUNT, UNTOUCHED);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(SAMPLE_COUNT, UNTOUCHED);
    RECORDING_PORT card;
};

TEST_F(ScopeTraceTest, FirstScanAfterStartIssuesTheDocumentedAccessesOnly) {
    Script({0x10, 0x00, 0x00});
    card.portB = 0x5A;
    ASSERT_EQ(AcquireScan(), TRUE);

    std::vector<PORT_ACCESS> expected = InitAndReadyTest(0x10);
    uint8_t shadow = 0;
    AppendReadout(&expected, &shadow, {0x00}, 0x5A);
    AppendReadout(&expected, &shadow, {0x00}, 0x5A);
    EXPECT_EQ(card.log, expected);
    EXPECT_EQ(PortAShadow, 0x04);
}

TEST_F(ScopeTraceTest, StartPulseDependsOnWhatTheShadowKeptFromTheLastReadout) {
    const struct {
        const char* name;
        uint16_t shadowBefore;
        std::vector<uint8_t> firstWrites;
    } cases[] = {
        {"first scan", 0x00, {0x00, 0x02, 0x02, 0x0A, 0x02}},
        {"after an earlier readout", 0x04, {0x00, 0x06, 0x06, 0x0E, 0x06}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.log.clear();
        Script({0x10, 0x00});
        PortAShadow = c.shadowBefore;
        ASSERT_EQ(AcquireScan(), TRUE);
        const auto writes = PortAWrites(card.log);
        ASSERT_GE(writes.size(), 5u);
        EXPECT_EQ(std::vector<uint8_t>(writes.begin(), writes.begin() + 5), c.firstWrites);
        EXPECT_EQ(writes.back(), 0x04);  // clock left high, enable low
    }
}

TEST_F(ScopeTraceTest, PortBIsReadOnlyWithClockLowAndEnableHigh) {
    Script({0x10, 0x00});
    ASSERT_EQ(AcquireScan(), TRUE);
    uint8_t portA = 0;
    size_t reads = 0;
    for (const auto& a : card.log) {
        if (a.isOut && a.port == PORT_A) {
            portA = a.value;
        } else if (!a.isOut && a.port == PORT_B) {
            ++reads;
            ASSERT_EQ(portA & LINE_CLOCK, 0) << "read " << reads;
            ASSERT_NE(portA & LINE_ENABLE, 0) << "read " << reads;
        }
    }
    EXPECT_EQ(reads, 2u * 2048u);
    // Two writes per pass, 8193 passes, four for enable and start pulse and
    // one for enable off, per readout; plus PpiInit's port-A write.
    EXPECT_EQ(PortAWrites(card.log).size(), 1u + 2u * (2u * 8193u + 5u));
}

TEST_F(ScopeTraceTest, NotReadyTouchesNothingElse) {
    Script({0x00});
    PortAShadow = 0x04;
    EXPECT_EQ(AcquireScan(), FALSE);
    EXPECT_EQ(card.log, InitAndReadyTest(0x00));
    EXPECT_EQ(PortAShadow, 0x04);
    EXPECT_TRUE(BuffersHold(UNTOUCHED));

    card.log.clear();
    Script({0xEF});  // every status bit but RFR
    EXPECT_EQ(AcquireReset(), FALSE);
    EXPECT_EQ(card.log, InitAndReadyTest(0xEF));
    EXPECT_EQ(PortAShadow, 0x04);
}

TEST_F(ScopeTraceTest, ResetWithStatusAlreadyNonZeroGivesNoClockPulse) {
    const struct {
        const char* name;
        uint16_t shadowBefore;
        std::vector<uint8_t> onePass;  // port-A writes of one reset sequence
    } cases[] = {
        {"clock low before", 0x00, {0x02, 0x02, 0x0A, 0x02, 0x00}},
        {"clock high from a readout", 0x04, {0x06, 0x06, 0x0E, 0x06, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.log.clear();
        Script({0x10, 0x20, 0x01});
        PortAShadow = c.shadowBefore;
        ASSERT_EQ(AcquireReset(), TRUE);
        std::vector<PORT_ACCESS> expected = InitAndReadyTest(0x10);
        for (uint8_t status : {0x20, 0x01}) {
            for (size_t w = 0; w < 4; ++w) {
                expected.push_back(Out(PORT_A, c.onePass[w]));
            }
            expected.push_back(In(PORT_C, status));
            expected.push_back(Out(PORT_A, c.onePass[4]));
        }
        EXPECT_EQ(card.log, expected);
        EXPECT_EQ(PortAShadow, c.onePass[4]);
        EXPECT_TRUE(BuffersHold(UNTOUCHED));
    }
}

TEST_F(ScopeTraceTest, ResetPulsesClockHighThenLowUntilStatusTurnsNonZero) {
    Script({0x10, 0x00, 0x00, 0x10, 0x00, 0x10});
    PortAShadow = 0x04;
    ASSERT_EQ(AcquireReset(), TRUE);
    std::vector<PORT_ACCESS> expected = InitAndReadyTest(0x10);
    const std::vector<PORT_ACCESS> startFromReadout = {Out(PORT_A, 0x06), Out(PORT_A, 0x06), Out(PORT_A, 0x0E),
                                                       Out(PORT_A, 0x06)};
    const std::vector<PORT_ACCESS> startFromLow = {Out(PORT_A, 0x02), Out(PORT_A, 0x02), Out(PORT_A, 0x0A),
                                                   Out(PORT_A, 0x02)};
    const std::vector<PORT_ACCESS> pulse = {In(PORT_C, 0x00), Out(PORT_A, 0x06), Out(PORT_A, 0x02)};
    expected.insert(expected.end(), startFromReadout.begin(), startFromReadout.end());
    for (int p = 0; p < 2; ++p) {
        expected.insert(expected.end(), pulse.begin(), pulse.end());
    }
    expected.push_back(In(PORT_C, 0x10));
    expected.push_back(Out(PORT_A, 0x00));
    expected.insert(expected.end(), startFromLow.begin(), startFromLow.end());
    expected.insert(expected.end(), pulse.begin(), pulse.end());
    expected.push_back(In(PORT_C, 0x10));
    expected.push_back(Out(PORT_A, 0x00));
    EXPECT_EQ(card.log, expected);
    EXPECT_EQ(PortAShadow, 0x00);
}

TEST_F(ScopeTraceTest, StuckStatusWaitsTheLimitThenStillFillsBothBuffers) {
    VIRTUAL_CLOCK clock;
    clock.now = 5000;
    clock.Install();
    Script({0x10});  // RFR never clears
    card.portB = 0x3C;
    ASSERT_EQ(AcquireScan(), TRUE);
    // Per readout: the start reading, then one reading per status read until
    // 2000 ms have passed.
    EXPECT_EQ(CountReads(card.log, PORT_C), 1u + 2u * 2000u);
    EXPECT_EQ(clock.readings, 2u * (1u + 2000u));
    EXPECT_TRUE(BuffersHold(0x3C));
    EXPECT_EQ(CountReads(card.log, PORT_B), 2u * 2048u);
}

TEST_F(ScopeTraceTest, ResetOnAStatusThatNeverTurnsNonZeroClocksUntilTheLimit) {
    VIRTUAL_CLOCK clock;
    clock.Install();
    Script({0x10, 0x00});
    ASSERT_EQ(AcquireReset(), TRUE);
    // Per reset: 2000 status reads, a pulse after each but the last.
    EXPECT_EQ(CountReads(card.log, PORT_C), 1u + 2u * 2000u);
    EXPECT_EQ(PortAWrites(card.log).size(), 1u + 2u * (4u + 2u * 1999u + 1u));
    EXPECT_EQ(PortAShadow, 0x00);
}

// The start reading comes before the first line change, and the clock is
// read only after a status that does not end the wait: in a readout after
// each non-zero status, in a reset after each zero status and before its
// pulse.
TEST_F(ScopeTraceTest, ClockIsReadAtTheStartAndAfterEachStatusThatDoesNotEndTheWait) {
    VIRTUAL_CLOCK clock;
    clock.stepMs = 1000;  // the limit is reached at the second check
    clock.log = &card.log;
    clock.Install();

    Script({0x10});  // never clears
    ReadScopeMemory();
    const std::vector<PORT_ACCESS> readoutStart = {
        ClockReading(),     Out(PORT_A, 0x02), Out(PORT_A, 0x02), Out(PORT_A, 0x0A), Out(PORT_A, 0x02),
        In(PORT_C, 0x10),   ClockReading(),    In(PORT_C, 0x10),  ClockReading(),    Out(PORT_A, 0x02),
    };
    ASSERT_GE(card.log.size(), readoutStart.size());
    EXPECT_EQ(std::vector<PORT_ACCESS>(card.log.begin(), card.log.begin() + readoutStart.size()), readoutStart);
    EXPECT_EQ(clock.readings, 3u);

    card.log.clear();
    clock.now = 0;
    Script({0x00});  // never turns non-zero
    ClockScopeReset();
    const std::vector<PORT_ACCESS> reset = {
        ClockReading(),    Out(PORT_A, 0x06), Out(PORT_A, 0x06), Out(PORT_A, 0x0E), Out(PORT_A, 0x06),
        In(PORT_C, 0x00),  ClockReading(),    Out(PORT_A, 0x06), Out(PORT_A, 0x02), In(PORT_C, 0x00),
        ClockReading(),    Out(PORT_A, 0x00),
    };
    EXPECT_EQ(card.log, reset);
}

TEST_F(ScopeTraceTest, LimitIsTheDifferenceFromTheStartAlsoAcrossTheWrap) {
    const struct {
        uint32_t startMs;
        uint32_t stepMs;
        size_t statusReads;  // reads in one wait before the limit ends it
    } cases[] = {
        {0, 1, 2000},
        {123456, 1, 2000},
        {0xFFFFFFFFu, 1, 2000},
        {0xFFFFFFF6u, 1, 2000},  // the deadline would wrap to 1990
        {0xFFFFF831u, 1, 2000},  // start + 2000 wraps to exactly 1
        {0xFFFFF830u, 1, 2000},  // start + 2000 wraps to exactly 0
        {0xFFFFF82Fu, 1, 2000},  // no wrap of the limit, the counter wraps during the wait
        {0xFFFFFC00u, 700, 3},   // 700, 1400, 2100
        {0xFFFFFC00u, 2000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startMs);
        VIRTUAL_CLOCK clock;
        clock.now = c.startMs;
        clock.stepMs = c.stepMs;
        clock.Install();

        card.log.clear();
        Script({0x10});
        ReadScopeMemory();
        EXPECT_EQ(CountReads(card.log, PORT_C), c.statusReads) << "readout";

        card.log.clear();
        clock.now = c.startMs;
        Script({0x00});
        ClockScopeReset();
        EXPECT_EQ(CountReads(card.log, PORT_C), c.statusReads) << "reset";
    }
}

TEST_F(ScopeTraceTest, ConstantPortBFillsEveryElementOfBothBuffers) {
    for (uint8_t v : {0x00, 0x7F, 0xA5, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(v));
        std::fill(ch1.begin(), ch1.end(), UNTOUCHED);
        std::fill(ch2.begin(), ch2.end(), UNTOUCHED);
        Script({0x10, 0x00});
        card.portB = v;
        ASSERT_EQ(AcquireScan(), TRUE);
        EXPECT_TRUE(BuffersHold(v));
    }
}

// The card's log as the trace writes it: one line per access, and a run of
// at least 1000 repeats of one access as its first line and a count.
std::string TraceOf(const std::vector<PORT_ACCESS>& log) {
    std::string text;
    for (size_t i = 0; i < log.size();) {
        size_t end = i + 1;
        while (end < log.size() && log[end] == log[i]) {
            ++end;
        }
        const size_t repeats = end - i - 1;
        text += FormatAccess(log[i]) + "\n";
        if (repeats >= 1000) {
            text += "# repeated " + std::to_string(repeats) + " times\n";
        } else {
            for (size_t n = 0; n < repeats; ++n) {
                text += FormatAccess(log[i]) + "\n";
            }
        }
        i = end;
    }
    return text;
}

class ScanTraceFileTest : public ScopeTraceTest {
protected:
    // One AcquireScan through the trace file around the recording card.
    std::string TracedScan() {
        const std::string path = folder.Path("trace");
        card.Install();
        const PORT_TRANSPORT recording = PortTransport;
        PORT_TRANSPORT traced{};
        std::string reason;
        EXPECT_TRUE(OpenPortTrace(path, path, PORT_TRACE_LIMIT_DEFAULT, recording, &traced, &reason)) << reason;
        SetPortTransport(traced);
        EXPECT_EQ(AcquireScan(), TRUE);
        ClosePortTrace();
        card.Install();
        return ReadWholeFile(path);
    }

    TEMP_FOLDER folder;
};

// Status reads that show RFR until the instrument answers: the same access
// repeated, a few hundred times for one that is slow to answer.
TEST_F(ScanTraceFileTest, AnInstrumentThatAnswersKeepsItsTraceLineForLine) {
    for (const size_t waitReads : {size_t{1}, size_t{2}, size_t{900}}) {
        SCOPED_TRACE(waitReads);
        card.log.clear();
        std::vector<uint8_t> script(waitReads, 0x10);  // the ready test and the wait's reads before the answer
        script.push_back(0x00);
        Script(script);
        card.portB = 0x5A;
        const std::string trace = TracedScan();
        std::string lines;
        for (const PORT_ACCESS& access : card.log) {
            lines += FormatAccess(access) + "\n";
        }
        EXPECT_EQ(trace, lines);
    }
}

TEST_F(ScanTraceFileTest, AWaitThatRunsOutIsItsFirstLineAndACount) {
    Script({0x10, 0x00});
    const size_t readyBytes = TracedScan().size();
    card.log.clear();
    VIRTUAL_CLOCK clock;
    clock.Install();  // one status read per millisecond: 2000 per wait
    Script({0x10});
    const std::string trace = TracedScan();
    EXPECT_EQ(trace, TraceOf(card.log));
    const std::string wait = "out 0x300 0x06\nin 0x302 0x10\n# repeated 1999 times\nout 0x300 0x02\n";
    const size_t first = trace.find(wait);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(trace.find(wait, first + wait.size()), std::string::npos) << "the second readout's wait";
    EXPECT_LE(trace.size(), readyBytes + 2 * std::string("# repeated 1999 times\n").size());
}

}  // namespace
