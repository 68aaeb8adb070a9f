// The scale tables byte for byte with their values, the start selections and
// the raw-to-volts conversion against exact figures.
#include "signal/samples.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The array has TIME_DIV_COUNT elements, so a smaller count would not compile, and a larger one
// would leave null labels that fail against real ones.
TEST(TimeDivTable, LabelsAndSecondsInRowOrder) {
    const struct {
        const char* label;
        double seconds;
    } expected[TIME_DIV_COUNT] = {
        {".2 s ", 0.2},      {".1 s ", 0.1},       {"50 ms", 0.05},      {"20 ms", 0.02},
        {"10 ms", 0.01},     {"5 ms ", 0.005},     {"2 ms ", 0.002},     {"1 ms ", 0.001},
        {".5 ms", 0.0005},   {".2 ms", 0.0002},    {".1 ms", 0.0001},    {"50 us", 0.00005},
        {"20 us", 0.00002},  {"10 us", 0.00001},   {"5 us ", 0.000005},  {"2 us ", 0.000002},
        {"1 us ", 0.000001}, {".5 us", 0.0000005}, {".2 us", 0.0000002}, {".1 us", 0.0000001},
    };
    for (int row = 0; row < TIME_DIV_COUNT; ++row) {
        SCOPED_TRACE(row);
        EXPECT_STREQ(TimeDivTable[row].label, expected[row].label);
        // Short labels are padded with a trailing blank, as in "5 ms ", so all have the same
        // width. Trimming one breaks this rule.
        EXPECT_EQ(std::strlen(TimeDivTable[row].label), 5u);
        // Exact comparison works because the same decimal literal gives the same double on both
        // sides; a value computed by scaling might differ in the last bit.
        EXPECT_EQ(TimeDivTable[row].seconds, expected[row].seconds);
    }
}

// Unlike the time labels these are not padded: "5 V" has three characters and "50 mV" five, so no
// common length is checked.
TEST(VoltDivTable, LabelsAndVoltsInRowOrder) {
    const struct {
        const char* label;
        double volts;
    } expected[VOLT_DIV_COUNT] = {
        {"20 V", 20},    {"10 V", 10},    {"5 V", 5},      {"2 V", 2},     {"1 V", 1},     {".5 V", 0.5},
        {".2 V", 0.2},   {".1 V", 0.1},   {"50 mV", 0.05}, {"20 mV", 0.02}, {"10 mV", 0.01}, {"5 mV", 0.005},
    };
    for (int row = 0; row < VOLT_DIV_COUNT; ++row) {
        SCOPED_TRACE(row);
        EXPECT_STREQ(VoltDivTable[row].label, expected[row].label);
        EXPECT_EQ(VoltDivTable[row].volts, expected[row].volts);
    }
}

TEST(ChannelModeLabels, ThreeRows) {
    EXPECT_STREQ(ChannelModeLabels[CHANNEL_MODE_CH1], "CH 1");
    EXPECT_STREQ(ChannelModeLabels[CHANNEL_MODE_CH2], "CH 2");
    EXPECT_STREQ(ChannelModeLabels[CHANNEL_MODE_BOTH], "CH 12");
}

// Reads the shared selections as they stand, so it passes only if nothing run earlier in the same
// process has left them changed. The indexes count from 0: 4 is the fifth time row, and 3 the
// fourth volt row.
TEST(Selections, StartValues) {
    EXPECT_EQ(TimeDivIndex, 4);
    EXPECT_STREQ(TimeDivTable[TimeDivIndex].label, "10 ms");
    EXPECT_EQ(Ch1VoltIndex, 3);
    EXPECT_EQ(Ch2VoltIndex, 3);
    EXPECT_STREQ(VoltDivTable[Ch1VoltIndex].label, "2 V");
    EXPECT_EQ(ChannelMode, 0);
    EXPECT_EQ(AutoScanOn, 0);
    EXPECT_EQ(BitBltOn, 1);
    EXPECT_EQ(SAMPLE_COUNT, 1024);
    EXPECT_EQ(SAMPLE_CENTER, 127);
}

// Compares with EXPECT_EQ, not a tolerance, so regrouping the factors in the conversion can fail
// here even though it is algebraically equal. Raw 255 at 2 V/div gives 128 / 255 * 2 * 10, about
// 10.039 V.
TEST(SampleToVolts, ExactFigures) {
    // Each figure is computed in the stated order: subtract, /255, *V/div, *10.
    const struct {
        uint16_t sample;
        double voltsPerDiv;
        double volts;
    } cases[] = {
        {127, 2.0, 0.0},
        {0, 1.0, -127.0 / 255.0 * 1.0 * 10.0},
        {255, 1.0, 128.0 / 255.0 * 1.0 * 10.0},
        {255, 2.0, 128.0 / 255.0 * 2.0 * 10.0},
        {0, 0.005, -127.0 / 255.0 * 0.005 * 10.0},
        {254, 1.0, 127.0 / 255.0 * 1.0 * 10.0},
        {128, 20.0, 1.0 / 255.0 * 20.0 * 10.0},
        {126, 0.1, -1.0 / 255.0 * 0.1 * 10.0},
        // Rounding differs from every other grouping of the same factors here,
        // and from a division in single precision.
        {7, 0.02, -120.0 / 255.0 * 0.02 * 10.0},
        {12, 0.2, -115.0 / 255.0 * 0.2 * 10.0},
        {142, 0.01, 15.0 / 255.0 * 0.01 * 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(SampleToVolts(c.sample, c.voltsPerDiv), c.volts);
    }
}

TEST(SampleToVolts, FullRawRangeSpansTenDivisions) {
    // At 1 V/div the ends lie at about 5.0196 V and -4.9804 V, as 127 is not the exact middle of 0
    // to 255. Each end is rounded separately, hence the comparison within a few units in the last
    // place.
    const double span = SampleToVolts(255, 1.0) - SampleToVolts(0, 1.0);
    EXPECT_DOUBLE_EQ(span, 10.0);
    // The span alone would not notice a shifted zero line; this check requires raw 0 to come out
    // negative.
    EXPECT_LT(SampleToVolts(0, 1.0), 0.0);
}

}  // namespace
