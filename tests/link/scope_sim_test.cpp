// Whole scans and resets against the simulated instrument: the buffers hold
// exactly the samples it sent, the port-A shadow ends where the sequences
// leave it, and the instrument saw no protocol fault.
#include "link/scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "link/ppi.h"
#include "platform/port/portio.h"
#include "signal/samples.h"
#include "sim/sim_card.h"
#include "tests/link/recording_port.h"

namespace {

class ScopeSimTest : public ::testing::Test {
protected:
    void TearDown() override {
        RestorePortAndClock();
        PortAShadow = 0;
        PpiBase = PPI_DEFAULT_BASE;
        Ch1Samples = nullptr;
        Ch2Samples = nullptr;
    }
    void Attach(const SIM_SETTINGS& settings) {
        card = std::make_unique<SimCard>(settings);
        SetPortTransport(PORT_TRANSPORT{SimCardIn, SimCardOut, card.get()});
        PpiBase = settings.base;
        PortAShadow = 0;
        Ch1Samples = ch1.data();
        Ch2Samples = ch2.data();
    }
    static SIM_SETTINGS Settings(SIM_SIGNAL signal, SIM_STATE state, uint8_t value = 0) {
        SIM_SETTINGS s;
        s.signal = signal;
        s.state = state;
        s.constantValue = value;
        return s;
    }
    bool BuffersHoldLastTransfer() const {
        for (int i = 0; i < SAMPLE_COUNT; ++i) {
            if (ch1[i] != card->LastCh1()[i] || ch2[i] != card->LastCh2()[i]) {
                return false;
            }
        }
        return true;
    }
    void ExpectNoFaults() const {
        EXPECT_EQ(card->Faults().portBReadClockHigh, 0u);
        EXPECT_EQ(card->Faults().clockRiseEnableLow, 0u);
        EXPECT_EQ(card->Faults().portAWriteNotOutput, 0u);
    }

    std::unique_ptr<SimCard> card;
    std::vector<uint16_t> ch1 = std::vector<uint16_t>(SAMPLE_COUNT, 0xBEEF);
    std::vector<uint16_t> ch2 = std::vector<uint16_t>(SAMPLE_COUNT, 0xBEEF);
};

TEST_F(ScopeSimTest, ScansReadExactlyTheSimulatedSamples) {
    const struct {
        const char* name;
        SIM_SIGNAL signal;
        uint8_t value;
    } cases[] = {
        {"ramp", SIM_SIGNAL_RAMP, 0},
        {"demo", SIM_SIGNAL_DEMO, 0},
        {"constant 0", SIM_SIGNAL_CONSTANT, 0},
        {"constant 255", SIM_SIGNAL_CONSTANT, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attach(Settings(c.signal, SIM_STATE_READY, c.value));
        // Three scans: the first starts with the clock low, the later
        // readouts with it high.
        for (int scan = 0; scan < 3; ++scan) {
            ASSERT_EQ(AcquireScan(), TRUE);
            EXPECT_TRUE(BuffersHoldLastTransfer()) << "scan " << scan;
            EXPECT_EQ(PortAShadow, 0x04);
            EXPECT_EQ(card->InstrumentLines(), 0x04);
        }
        EXPECT_EQ(card->TransfersStarted(), 6u);
        EXPECT_EQ(card->TransfersCompleted(), 6u);
        ExpectNoFaults();
    }
}

// A scan's second readout overwrites its first, so the scans above check only
// readouts that begin with the clock line high. Here one readout at a time,
// each from a fresh PpiInit, with the line low or high as ENABLE rises.
TEST_F(ScopeSimTest, EachReadoutGetsExactlyTheSamplesWhetherTheClockStartsLowOrHigh) {
    const struct {
        const char* name;
        uint16_t shadowBefore;  // raising ENABLE writes LINE_CLOCK back as this has it
    } cases[] = {
        {"clock low (first scan)", 0x00},
        {"clock high (after a readout)", 0x04},
        {"clock low again", 0x00},
    };
    Attach(Settings(SIM_SIGNAL_DEMO, SIM_STATE_READY));  // a new picture every transfer
    uint32_t transfers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(ch1.begin(), ch1.end(), 0xBEEF);
        std::fill(ch2.begin(), ch2.end(), 0xBEEF);
        PpiInit();
        ASSERT_EQ(card->InstrumentLines(), 0x00);
        PortAShadow = c.shadowBefore;
        ReadScopeMemory();
        ++transfers;
        EXPECT_TRUE(BuffersHoldLastTransfer());
        EXPECT_EQ(card->TransfersCompleted(), transfers);
        EXPECT_EQ(PortAShadow, 0x04);
        ExpectNoFaults();
    }
}

TEST_F(ScopeSimTest, RampLandsAtTheRightIndices) {
    Attach(Settings(SIM_SIGNAL_RAMP, SIM_STATE_READY));
    ASSERT_EQ(AcquireScan(), TRUE);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        ASSERT_EQ(ch1[i], i % 256) << i;
        ASSERT_EQ(ch2[i], 255 - i % 256) << i;
    }
}

TEST_F(ScopeSimTest, DemoPictureMovesFromScanToScan) {
    Attach(Settings(SIM_SIGNAL_DEMO, SIM_STATE_READY));
    ASSERT_EQ(AcquireScan(), TRUE);
    const std::vector<uint16_t> first = ch1;
    ASSERT_EQ(AcquireScan(), TRUE);
    EXPECT_NE(ch1, first);
    EXPECT_NE(ch1, ch2);
}

TEST_F(ScopeSimTest, ResetRunsTwoTransfersToTheirEndWithoutTouchingBuffers) {
    Attach(Settings(SIM_SIGNAL_RAMP, SIM_STATE_READY));
    PortAShadow = 0x04;
    ASSERT_EQ(AcquireReset(), TRUE);
    EXPECT_EQ(card->TransfersStarted(), 2u);
    EXPECT_EQ(card->TransfersCompleted(), 2u);
    EXPECT_EQ(PortAShadow, 0x00);
    EXPECT_EQ(card->InstrumentLines(), 0x00);
    EXPECT_TRUE(std::all_of(ch1.begin(), ch1.end(), [](uint16_t s) { return s == 0xBEEF; }));
    ExpectNoFaults();
    // The instrument is ready again for a scan.
    ASSERT_EQ(AcquireScan(), TRUE);
    EXPECT_TRUE(BuffersHoldLastTransfer());
    ExpectNoFaults();
}

TEST_F(ScopeSimTest, NotReadyInstrumentIsReportedAndLeftAlone) {
    Attach(Settings(SIM_SIGNAL_DEMO, SIM_STATE_NOT_READY));
    PortAShadow = 0x04;
    EXPECT_EQ(AcquireScan(), FALSE);
    EXPECT_EQ(AcquireReset(), FALSE);
    EXPECT_EQ(PortAShadow, 0x04);
    EXPECT_EQ(card->InstrumentLines(), 0x00);
    EXPECT_EQ(card->TransfersStarted(), 0u);
    ExpectNoFaults();
}

TEST_F(ScopeSimTest, StuckInstrumentCostsTheLimitPerReadoutAndNoResetPulse) {
    VIRTUAL_CLOCK clock;
    clock.Install();
    Attach(Settings(SIM_SIGNAL_RAMP, SIM_STATE_STUCK));
    ASSERT_EQ(AcquireScan(), TRUE);
    EXPECT_EQ(clock.readings, 2u * (1u + 2000u));
    // Nothing was streamed: port B showed its idle byte throughout.
    EXPECT_TRUE(std::all_of(ch1.begin(), ch1.end(), [](uint16_t s) { return s == SIM_FILL_BYTE; }));
    EXPECT_EQ(PortAShadow, 0x04);

    clock.readings = 0;
    ASSERT_EQ(AcquireReset(), TRUE);
    EXPECT_EQ(clock.readings, 2u);  // one start reading each, the status stopped the loop at once
    EXPECT_EQ(PortAShadow, 0x04);   // no pulse: the clock kept its state
    ExpectNoFaults();
}

TEST_F(ScopeSimTest, HungInstrumentMakesTheResetClockUntilTheLimit) {
    VIRTUAL_CLOCK clock;
    clock.Install();
    Attach(Settings(SIM_SIGNAL_RAMP, SIM_STATE_HUNG));
    ASSERT_EQ(AcquireReset(), TRUE);
    EXPECT_EQ(clock.readings, 2u * (1u + 2000u));
    EXPECT_EQ(card->TransfersCompleted(), 0u);
    EXPECT_EQ(PortAShadow, 0x00);
    ExpectNoFaults();
}

// The wait sign: raised once a wait has lasted WAIT_SIGN_AFTER_MS, lowered
// once at the end of the request (or of a sequence called on its own),
// never for an instrument that answers or is not ready.
struct SIGN_CALL {
    BOOL waiting;
    uint32_t atMs;  // the virtual clock when the sign was given
};
std::vector<SIGN_CALL> SignCalls;
VIRTUAL_CLOCK* SignClock = nullptr;
void RecordSign(BOOL waiting) { SignCalls.push_back({waiting, SignClock->now}); }

TEST_F(ScopeSimTest, WaitSignIsUpWhileTheInstrumentKeepsTheUserWaiting) {
    enum REQUEST { SCAN, RESET, ONE_READOUT };
    const struct {
        SIM_STATE state;
        REQUEST request;
        bool signGiven;
        uint32_t loweredAtMs;  // the second wait's end (the first's for one readout)
    } cases[] = {
        {SIM_STATE_READY, SCAN, false, 0},
        {SIM_STATE_READY, RESET, false, 0},
        {SIM_STATE_NOT_READY, SCAN, false, 0},
        {SIM_STATE_STUCK, SCAN, true, 2 * (1 + READY_TIMEOUT_MS)},
        {SIM_STATE_HUNG, RESET, true, 2 * (1 + READY_TIMEOUT_MS)},
        {SIM_STATE_STUCK, ONE_READOUT, true, 1 + READY_TIMEOUT_MS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", request " << c.request);
        VIRTUAL_CLOCK clock;
        clock.stepMs = c.signGiven ? 1 : 0;  // an answering instrument takes no time
        clock.Install();
        SignClock = &clock;
        SignCalls.clear();
        SetWaitSign(RecordSign);
        Attach(Settings(SIM_SIGNAL_RAMP, c.state));
        if (c.request == SCAN) AcquireScan();
        if (c.request == RESET) AcquireReset();
        if (c.request == ONE_READOUT) ReadScopeMemory();
        SetWaitSign(nullptr);
        if (!c.signGiven) {
            EXPECT_TRUE(SignCalls.empty());
            continue;
        }
        ASSERT_EQ(SignCalls.size(), 2u);
        EXPECT_EQ(SignCalls[0].waiting, TRUE);
        EXPECT_EQ(SignCalls[0].atMs, 1 + WAIT_SIGN_AFTER_MS);  // the start reading, then one per ms
        EXPECT_EQ(SignCalls[1].waiting, FALSE);
        EXPECT_EQ(SignCalls[1].atMs, c.loweredAtMs);
        RestorePortAndClock();
    }
}

TEST_F(ScopeSimTest, CardAtAnotherBase) {
    SIM_SETTINGS settings = Settings(SIM_SIGNAL_RAMP, SIM_STATE_READY);
    settings.base = 0xD010;
    Attach(settings);
    ASSERT_EQ(AcquireScan(), TRUE);
    EXPECT_TRUE(BuffersHoldLastTransfer());
    ExpectNoFaults();
}

}  // namespace
