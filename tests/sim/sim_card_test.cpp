// The simulated card as the link sees it: the 8255's mode words and latches,
// the instrument's start pulse, clocked stream and status, the fault counts
// and the start-up names of signals and states.
#include "sim/sim_card.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint16_t A = 0x300;
constexpr uint16_t B = 0x301;
constexpr uint16_t C = 0x302;
constexpr uint16_t CTRL = 0x303;

SIM_SETTINGS Ramp(SIM_STATE state = SIM_STATE_READY) {
    SIM_SETTINGS s;
    s.signal = SIM_SIGNAL_RAMP;
    s.state = state;
    return s;
}

// Mode 0, A output, B and C input; ENABLE high and a start pulse.
void StartTransfer(SimCard* card) {
    card->Out(CTRL, 0x8B);
    card->Out(A, 0x02);
    card->Out(A, 0x0A);
    card->Out(A, 0x02);
}

void Clock(SimCard* card) {
    card->Out(A, 0x02);
    card->Out(A, 0x06);
    card->Out(A, 0x02);
}

TEST(Sim8255, ModeWordSetsDirectionsAndClearsOutputLatches) {
    SimCard card(Ramp());
    card.Out(CTRL, 0x80);  // all outputs
    card.Out(A, 0x5A);
    card.Out(B, 0xA5);
    card.Out(C, 0x3C);
    EXPECT_EQ(card.In(A), 0x5A);
    EXPECT_EQ(card.In(B), 0xA5);
    EXPECT_EQ(card.In(C), 0x3C);
    card.Out(CTRL, 0x80);
    EXPECT_EQ(card.In(A), 0x00);
    EXPECT_EQ(card.In(B), 0x00);
    EXPECT_EQ(card.In(C), 0x00);
    // B and C now inputs: they show the instrument (idle byte, RFR).
    card.Out(CTRL, 0x8B);
    EXPECT_EQ(card.In(B), SIM_FILL_BYTE);
    EXPECT_EQ(card.In(C), 0x10);
    card.Out(B, 0x77);  // only the latch changes
    EXPECT_EQ(card.In(B), SIM_FILL_BYTE);
}

TEST(Sim8255, PortCHalvesAndBitSetReset) {
    SimCard card(Ramp());
    card.Out(CTRL, 0x88);  // C upper input, C lower output
    card.Out(CTRL, 0x07);  // set bit 3
    card.Out(CTRL, 0x01);  // set bit 0
    card.Out(CTRL, 0x00);  // clear bit 0
    EXPECT_EQ(card.In(C), 0x10 | 0x08);
    card.Out(CTRL, 0x81);  // C upper output, lower input
    card.Out(CTRL, 0x0F);  // set bit 7
    EXPECT_EQ(card.In(C), 0x80);  // lower half shows the instrument's 0x0
}

TEST(SimInstrument, LinesReachItOnlyWhilePortAIsAnOutput) {
    SimCard card(Ramp());
    card.Out(A, 0x02);  // power-on: port A is an input
    EXPECT_EQ(card.InstrumentLines(), 0x00);
    EXPECT_EQ(card.Faults().portAWriteNotOutput, 1u);
    card.Out(CTRL, 0x8B);
    card.Out(A, 0x02);
    EXPECT_EQ(card.InstrumentLines(), 0x02);
    card.Out(CTRL, 0x9B);  // A input again: the pins float
    EXPECT_EQ(card.InstrumentLines(), 0x00);
}

TEST(SimInstrument, StreamGivesEachSampleAtItsCount) {
    SimCard card(Ramp());
    StartTransfer(&card);
    ASSERT_EQ(card.In(C), 0x00);
    std::vector<uint8_t> stream;
    for (uint32_t count = 0; count < SIM_STREAM_BYTES; ++count) {
        stream.push_back(card.In(B));  // clock is low here
        Clock(&card);
    }
    for (uint32_t count = 0; count < SIM_STREAM_BYTES; ++count) {
        uint8_t expected = SIM_FILL_BYTE;
        if (count % 2 == 1 && count < 2048) {
            expected = static_cast<uint8_t>(((count - 1) / 2) % 256);
        } else if (count % 2 == 1 && count >= 2049 && count < 4096) {
            expected = static_cast<uint8_t>(255 - ((count - 2049) / 2) % 256);
        }
        ASSERT_EQ(stream[count], expected) << "count " << count;
    }
    // After 8192 bytes the transfer is over and RFR is back.
    EXPECT_EQ(card.In(C), 0x10);
    EXPECT_EQ(card.TransfersCompleted(), 1u);
    EXPECT_EQ(card.Faults().portBReadClockHigh, 0u);
    EXPECT_EQ(card.Faults().clockRiseEnableLow, 0u);
}

TEST(SimInstrument, StartPulseNeedsEnableAndEnableLowEndsTheTransfer) {
    SimCard card(Ramp());
    card.Out(CTRL, 0x8B);
    card.Out(A, 0x08);  // START without ENABLE
    card.Out(A, 0x00);
    EXPECT_EQ(card.In(C), 0x10);
    EXPECT_EQ(card.TransfersStarted(), 0u);
    StartTransfer(&card);
    EXPECT_EQ(card.In(C), 0x00);
    Clock(&card);
    card.Out(A, 0x00);  // ENABLE low
    EXPECT_EQ(card.In(C), 0x10);
    EXPECT_EQ(card.TransfersCompleted(), 0u);
}

TEST(SimInstrument, StatesAnswerTheStartPulseAsNamed) {
    const struct {
        SIM_STATE state;
        uint8_t statusBefore;
        uint8_t statusAfterPulse;
        uint8_t statusAfterStream;
    } cases[] = {
        {SIM_STATE_READY, 0x10, 0x00, 0x10},
        {SIM_STATE_NOT_READY, 0x00, 0x00, 0x00},
        {SIM_STATE_STUCK, 0x10, 0x10, 0x10},
        {SIM_STATE_HUNG, 0x10, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        SimCard card(Ramp(c.state));
        card.Out(CTRL, 0x8B);
        EXPECT_EQ(card.In(C), c.statusBefore);
        StartTransfer(&card);
        EXPECT_EQ(card.In(C), c.statusAfterPulse);
        for (uint32_t n = 0; n < 2 * SIM_STREAM_BYTES; ++n) {
            Clock(&card);
        }
        EXPECT_EQ(card.In(C), c.statusAfterStream);
    }
}

TEST(SimInstrument, CountsProtocolFaults) {
    SimCard card(Ramp());
    StartTransfer(&card);
    card.Out(A, 0x06);  // clock high during the transfer
    card.In(B);
    EXPECT_EQ(card.Faults().portBReadClockHigh, 1u);
    card.Out(A, 0x00);  // enable and clock low
    card.Out(A, 0x04);  // a rising clock with enable low
    EXPECT_EQ(card.Faults().clockRiseEnableLow, 1u);
    card.In(B);  // clock high, but no transfer: harmless
    EXPECT_EQ(card.Faults().portBReadClockHigh, 1u);
    EXPECT_EQ(card.Faults().portAWriteNotOutput, 0u);
}

TEST(SimInstrument, AddressesOutsideTheCardFloat) {
    SIM_SETTINGS s = Ramp();
    s.base = 0x1230;
    SimCard card(s);
    card.Out(0x1233, 0x8B);
    EXPECT_EQ(card.In(0x1232), 0x10);
    EXPECT_EQ(card.In(0x302), 0xFF);
    EXPECT_EQ(card.In(0x1234), 0xFF);
    EXPECT_EQ(card.In(0x1233), 0xFF);  // the control register reads nothing
}

TEST(SimSignal, PicturesAsNamed) {
    SIM_SETTINGS constant;
    constant.signal = SIM_SIGNAL_CONSTANT;
    constant.constantValue = 200;
    SimCard flat(constant);
    StartTransfer(&flat);
    for (int i = 0; i < SIM_SAMPLE_COUNT; ++i) {
        ASSERT_EQ(flat.LastCh1()[i], 200);
        ASSERT_EQ(flat.LastCh2()[i], 200);
    }

    SIM_SETTINGS demo;
    SimCard first(demo);
    SimCard second(demo);
    StartTransfer(&first);
    StartTransfer(&second);
    const std::vector<uint8_t> picture(first.LastCh1(), first.LastCh1() + SIM_SAMPLE_COUNT);
    // Deterministic from run to run, and moving from transfer to transfer.
    EXPECT_EQ(picture, std::vector<uint8_t>(second.LastCh1(), second.LastCh1() + SIM_SAMPLE_COUNT));
    first.Out(A, 0x00);
    StartTransfer(&first);
    EXPECT_NE(picture, std::vector<uint8_t>(first.LastCh1(), first.LastCh1() + SIM_SAMPLE_COUNT));
    // Channel 1 swings around the centre; channel 2 sits on two levels.
    int ch1High = 0;
    int ch2High = 0;
    for (int i = 0; i < SIM_SAMPLE_COUNT; ++i) {
        ch1High += first.LastCh1()[i] > 127 ? 1 : 0;
        ch2High += first.LastCh2()[i] > 127 ? 1 : 0;
        const int ch2 = first.LastCh2()[i];
        ASSERT_TRUE((ch2 >= 60 && ch2 <= 74) || (ch2 >= 180 && ch2 <= 194)) << i << ": " << ch2;
    }
    EXPECT_GT(ch1High, 400);
    EXPECT_LT(ch1High, 624);
    EXPECT_GT(ch2High, 400);
    EXPECT_LT(ch2High, 624);
}

TEST(SimNames, SignalsAndStates) {
    const struct {
        const char* name;
        bool ok;
        SIM_SIGNAL signal;
        uint8_t value;
    } signals[] = {
        {"demo", true, SIM_SIGNAL_DEMO, 0},         {"ramp", true, SIM_SIGNAL_RAMP, 0},
        {"constant:0", true, SIM_SIGNAL_CONSTANT, 0}, {"constant:255", true, SIM_SIGNAL_CONSTANT, 255},
        {"constant:256", false, SIM_SIGNAL_DEMO, 0}, {"constant:", false, SIM_SIGNAL_DEMO, 0},
        {"constant:-1", false, SIM_SIGNAL_DEMO, 0},  {"constant:1x", false, SIM_SIGNAL_DEMO, 0},
        {"Demo", false, SIM_SIGNAL_DEMO, 0},         {"", false, SIM_SIGNAL_DEMO, 0},
    };
    for (const auto& c : signals) {
        SCOPED_TRACE(c.name);
        SIM_SETTINGS s;
        EXPECT_EQ(SimParseSignal(c.name, &s), c.ok);
        EXPECT_EQ(s.signal, c.signal);
        EXPECT_EQ(s.constantValue, c.value);
    }
    const struct {
        const char* name;
        bool ok;
        SIM_STATE state;
    } states[] = {
        {"ready", true, SIM_STATE_READY}, {"not-ready", true, SIM_STATE_NOT_READY},
        {"stuck", true, SIM_STATE_STUCK}, {"hung", true, SIM_STATE_HUNG},
        {"notready", false, SIM_STATE_READY}, {"", false, SIM_STATE_READY},
    };
    for (const auto& c : states) {
        SCOPED_TRACE(c.name);
        SIM_SETTINGS s;
        EXPECT_EQ(SimParseState(c.name, &s), c.ok);
        EXPECT_EQ(s.state, c.state);
    }
}

// The accesses of readout passes first..end-1, one by one.
void OneByOne(SimCard* card, uint16_t portA, uint8_t low, uint8_t high, int first, int end, uint16_t* samples) {
    for (int k = first; k < end; ++k) {
        card->Out(portA, low);
        if (samples != nullptr && (k & 1) != 0) {
            *samples++ = card->In(B);
        }
        card->Out(portA, high);
    }
}

// A run of readout passes taken in one call must leave the card exactly as
// the same accesses made one by one: the same samples, faults, transfers,
// lines and latches, and the stream at the same count, which the reads that
// follow the run show.
TEST(SimInstrument, RunOfPassesActsLikeItsAccessesOneByOne) {
    struct RUN {
        uint16_t portA;
        uint8_t low;
        uint8_t high;
        int first;
        int end;
        bool read;
    };
    constexpr uint8_t LOW = 0x02;   // ENABLE high, CLOCK low
    constexpr uint8_t HIGH = 0x06;  // ENABLE and CLOCK high
    const struct {
        const char* name;
        SIM_STATE state;
        std::vector<std::pair<uint16_t, uint8_t>> before;  // writes ahead of the runs
        std::vector<RUN> runs;
    } cases[] = {
        {"a whole readout, by channel",
         SIM_STATE_READY,
         {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}, {A, 0x02}},
         {{A, LOW, HIGH, 0, 2048, true}, {A, LOW, HIGH, 2048, 4096, true}, {A, LOW, HIGH, 4096, 8193, false}}},
        {"the stream ends inside a run, and the rest reads the fill",
         SIM_STATE_READY,
         {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}, {A, 0x02}},
         {{A, LOW, HIGH, 1, 9001, true}}},
        {"a hung instrument streams on past the end",
         SIM_STATE_HUNG,
         {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}, {A, 0x02}},
         {{A, LOW, HIGH, 0, 20001, true}}},
        {"a stuck instrument sends no transfer", SIM_STATE_STUCK,
         {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}, {A, 0x02}}, {{A, LOW, HIGH, 0, 301, true}}},
        {"not ready", SIM_STATE_NOT_READY, {{CTRL, 0x8B}, {A, 0x02}}, {{A, LOW, HIGH, 0, 301, true}}},
        {"port B an output reads its latch",
         SIM_STATE_READY,
         {{CTRL, 0x89}, {B, 0x5A}, {A, 0x02}, {A, 0x0A}, {A, 0x02}},
         {{A, LOW, HIGH, 0, 301, true}}},
        {"port A not an output", SIM_STATE_READY, {{CTRL, 0x9B}}, {{A, LOW, HIGH, 0, 31, true}}},
        {"START still high when the run begins",
         SIM_STATE_READY,
         {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}},
         {{A, LOW, HIGH, 0, 31, true}}},
        {"START high in the run's own lines",
         SIM_STATE_READY,
         {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}, {A, 0x02}},
         {{A, 0x0A, 0x0E, 0, 31, true}, {A, LOW, HIGH, 0, 31, true}}},
        {"ENABLE low", SIM_STATE_READY, {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}, {A, 0x02}},
         {{A, 0x00, 0x04, 0, 31, true}, {A, LOW, HIGH, 0, 31, true}}},
        {"lines that are not a clock pulse",
         SIM_STATE_READY,
         {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}, {A, 0x02}},
         {{A, HIGH, LOW, 0, 31, true}, {A, HIGH, HIGH, 0, 31, true}, {A, LOW, 0x16, 0, 31, true}}},
        {"a port outside the card, and an empty run",
         SIM_STATE_READY,
         {{CTRL, 0x8B}, {A, 0x02}, {A, 0x0A}, {A, 0x02}},
         {{0x304, LOW, HIGH, 0, 31, true}, {C, LOW, HIGH, 0, 31, true}, {A, LOW, HIGH, 7, 7, true},
          {A, LOW, HIGH, 0, 31, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimCard whole(Ramp(c.state));
        SimCard single(Ramp(c.state));
        for (const auto& [port, value] : c.before) {
            whole.Out(port, value);
            single.Out(port, value);
        }
        for (const RUN& run : c.runs) {
            std::vector<uint16_t> wholeSamples(11000, 0xBEEF);
            std::vector<uint16_t> singleSamples(11000, 0xBEEF);
            if (!whole.ClockPasses(run.portA, B, run.low, run.high, run.first, run.end,
                                   run.read ? wholeSamples.data() : nullptr)) {
                OneByOne(&whole, run.portA, run.low, run.high, run.first, run.end,
                         run.read ? wholeSamples.data() : nullptr);
            }
            OneByOne(&single, run.portA, run.low, run.high, run.first, run.end,
                     run.read ? singleSamples.data() : nullptr);
            ASSERT_EQ(wholeSamples, singleSamples);
        }
        EXPECT_EQ(whole.Faults().portBReadClockHigh, single.Faults().portBReadClockHigh);
        EXPECT_EQ(whole.Faults().clockRiseEnableLow, single.Faults().clockRiseEnableLow);
        EXPECT_EQ(whole.Faults().portAWriteNotOutput, single.Faults().portAWriteNotOutput);
        EXPECT_EQ(whole.TransfersStarted(), single.TransfersStarted());
        EXPECT_EQ(whole.TransfersCompleted(), single.TransfersCompleted());
        EXPECT_EQ(whole.InstrumentLines(), single.InstrumentLines());
        // The latches, the status and where the stream stands, a few
        // pulses on.
        for (int n = 0; n < 5; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(whole.In(A), single.In(A));
            EXPECT_EQ(whole.In(B), single.In(B));
            EXPECT_EQ(whole.In(C), single.In(C));
            Clock(&whole);
            Clock(&single);
        }
    }
}

}  // namespace
