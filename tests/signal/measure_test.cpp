// Mean and true RMS over the whole buffer, against exact and printed figures
// worked from (raw - 127) / 255 x V/div x 10.
#include "signal/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "signal/samples.h"

namespace {

std::string Printed(double volts) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.2lf", volts);
    return text;
}

std::vector<uint16_t> Filled(uint16_t value) { return std::vector<uint16_t>(SAMPLE_COUNT, value); }

TEST(Measure, CentreLineIsExactlyZero) {
    const auto samples = Filled(SAMPLE_CENTER);
    EXPECT_EQ(ComputeMean(samples.data(), 2.0), 0.0);
    EXPECT_EQ(ComputeTrueRms(samples.data(), 2.0), 0.0);
}

TEST(Measure, PrintedFiguresOfTheDocumentedBuffers) {
    std::vector<uint16_t> alternating(SAMPLE_COUNT);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        alternating[i] = (i % 2 == 0) ? 0 : 254;
    }
    const struct {
        const char* name;
        std::vector<uint16_t> samples;
        double voltsPerDiv;
        const char* mean;
        const char* rms;
    } cases[] = {
        {"full 255 at 2 V", Filled(255), 2.0, "10.04", "10.04"},
        {"alternating 0/254 at 1 V", alternating, 1.0, "0.00", "4.98"},
        {"centre at 20 V", Filled(127), 20.0, "0.00", "0.00"},
        {"negative constant", Filled(27), 10.0, "-39.22", "39.22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printed(ComputeMean(c.samples.data(), c.voltsPerDiv)), c.mean);
        EXPECT_EQ(Printed(ComputeTrueRms(c.samples.data(), c.voltsPerDiv)), c.rms);
    }
}

TEST(Measure, RmsOfNegativeConstantIsItsMagnitude) {
    const auto samples = Filled(0);
    const double v = -127.0 / 255.0 * 5.0 * 10.0;  // -24.902 V
    // 1024 additions round a little; the sign is what matters.
    EXPECT_NEAR(ComputeMean(samples.data(), 5.0), v, 1e-9);
    EXPECT_NEAR(ComputeTrueRms(samples.data(), 5.0), -v, 1e-9);
    EXPECT_LT(ComputeMean(samples.data(), 5.0), 0.0);
}

TEST(Measure, EverySampleCountsInIndexOrder) {
    // One sample off the centre, at either end, moves the mean by exactly
    // its share: the last element is not skipped and the first not doubled.
    for (int index : {0, SAMPLE_COUNT - 1}) {
        SCOPED_TRACE(index);
        auto samples = Filled(SAMPLE_CENTER);
        samples[index] = 255;
        const double v = 128.0 / 255.0 * 1.0 * 10.0;  // 5.0196 V
        EXPECT_EQ(ComputeMean(samples.data(), 1.0), v / 1024.0);
        EXPECT_EQ(ComputeTrueRms(samples.data(), 1.0), std::sqrt(v * v / 1024.0));
    }
}

}  // namespace
