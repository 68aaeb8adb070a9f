// The 8255 port layer: mode words, the shadow of port A, the ready bit, the
// millisecond clock, and the base address the start-up can move.
#include "link/ppi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/port/clock.h"
#include "tests/link/recording_port.h"

namespace {

class PpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        PpiBase = PPI_DEFAULT_BASE;
        PortAShadow = 0;
        card.Install();
    }
    void TearDown() override {
        RestorePortAndClock();
        PpiBase = PPI_DEFAULT_BASE;
        PortAShadow = 0;
    }
    RECORDING_PORT card;
};

TEST_F(PpiTest, InitWritesTwoModeWordsThenClearsPortAButNotTheShadow) {
    PortAShadow = 0x04;
    PpiInit();
    const std::vector<PORT_ACCESS> expected = {Out(0x303, 0x80), Out(0x303, 0x8B), Out(0x300, 0x00)};
    EXPECT_EQ(card.log, expected);
    EXPECT_EQ(PortAShadow, 0x04);
}

TEST_F(PpiTest, EveryLineChangeWritesPortAOnceEvenWhenNothingChanges) {
    const struct {
        uint8_t mask;
        int on;
        uint8_t written;
    } steps[] = {
        {LINE_CLOCK, 0, 0x00},   // already clear: still written
        {LINE_ENABLE, 1, 0x02}, {LINE_ENABLE, 1, 0x02}, {LINE_START, 5, 0x0A},
        {LINE_CLOCK, 1, 0x0E},  {LINE_START, 0, 0x06}, {LINE_ENABLE, 0, 0x04},
        {LINE_CLOCK, 0, 0x00},
    };
    std::vector<PORT_ACCESS> expected;
    for (const auto& step : steps) {
        SetControlLine(step.mask, step.on);
        expected.push_back(Out(0x300, step.written));
        EXPECT_EQ(PortAShadow, step.written);
    }
    EXPECT_EQ(card.log, expected);
}

TEST_F(PpiTest, ReadyIsTheRfrBitOfOnePortCRead) {
    const struct {
        uint8_t portC;
        uint8_t ready;
    } cases[] = {{0x00, 0x00}, {0x10, 0x10}, {0xFF, 0x10}, {0xEF, 0x00}, {0x11, 0x10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.portC));
        card.log.clear();
        card.portCScript = {c.portC};
        card.portCNext = 0;
        EXPECT_EQ(IsScopeReady(), c.ready);
        EXPECT_EQ(card.log, std::vector<PORT_ACCESS>{In(0x302, c.portC)});
    }
}

TEST_F(PpiTest, AllRegistersFollowTheBase) {
    PpiBase = 0xE000;
    PpiInit();
    SetControlLine(LINE_ENABLE, 1);
    IsScopeReady();
    const std::vector<PORT_ACCESS> expected = {Out(0xE003, 0x80), Out(0xE003, 0x8B), Out(0xE000, 0x00),
                                               Out(0xE000, 0x02), In(0xE002, 0x10)};
    EXPECT_EQ(card.log, expected);
}

TEST_F(PpiTest, ElapsedMsReadsTheInstalledClockAcrossTheWrap) {
    VIRTUAL_CLOCK clock;
    clock.now = 0xFFFFFFFFu;
    clock.stepMs = 1;
    clock.Install();
    EXPECT_EQ(ElapsedMs(), 0xFFFFFFFFu);
    EXPECT_EQ(ElapsedMs(), 0u);
    EXPECT_EQ(clock.readings, 2u);
}

TEST_F(PpiTest, TimerCountRefusesAWrongRecordSize) {
    TIMERINFO info{};
    info.dwSize = 8;
    EXPECT_EQ(TimerCount(&info), FALSE);
    info.dwSize = 12;
    EXPECT_EQ(TimerCount(&info), TRUE);
}

// The real clock behind the waits: it must move forward with real time
// (a frozen clock would hang every 2000 ms wait) and never step back (a
// backward step reads as a wait of about 2^32 ms, which ends at once).
TEST_F(PpiTest, SystemClockRisesSteadily) {
    const uint32_t first = ElapsedMs();
    uint32_t previous = first;
    for (int k = 0; k < 10000; ++k) {
        const uint32_t now = ElapsedMs();
        ASSERT_LT(now - previous, 0x80000000u) << "the clock stepped back at reading " << k;
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint32_t elapsed = ElapsedMs() - first;
    EXPECT_GE(elapsed, 50u) << "the clock did not follow 50 ms of real time";
    EXPECT_LT(elapsed, 60000u);
}

}  // namespace
