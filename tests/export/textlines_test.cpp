// The shared table lines against the table written the plain way, one
// "%g\t%g\r\n" line at a time with its points made commas: every time/div,
// every V/div, each channel mode, every raw value and values beyond a byte.
#include "export/textlines.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/samples.h"

namespace {

std::string PlainTable(int mode, const uint16_t* ch1, const uint16_t* ch2, double v1, double v2,
                       double secondsPerDiv) {
    std::string table;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        const double t = r / 1023.0 * secondsPerDiv * 10.0 * 1000.0 * 1.024;
        const double a = SampleToVolts(ch1[r], v1);
        const double b = SampleToVolts(ch2[r], v2);
        char line[256];
        if (mode == 0 || mode == 1) {
            std::snprintf(line, sizeof line, "%g\t%g\r\n", t, mode == 0 ? a : b);
        } else {
            std::snprintf(line, sizeof line, "%g\t%g\t%g\r\n", t, a, b);
        }
        for (char& c : std::string(line)) table += c == '.' ? ',' : c;
    }
    return table;
}

std::string SharedTable(int mode, const uint16_t* ch1, const uint16_t* ch2, double v1, double v2,
                        double secondsPerDiv) {
    static TEXT_TABLE_SCALE scale;
    PrepareTextTable(&scale, v1, v2, secondsPerDiv);
    std::vector<char> out(TEXT_ROWS * TEXT_LINE_MAX);
    const int length = WriteTextTable(out.data(), scale, mode, ch1, ch2);
    return std::string(out.data(), static_cast<size_t>(length));
}

TEST(TextLines, EqualTheTableWrittenLineByLine) {
    uint16_t ch1[SAMPLE_COUNT];
    uint16_t ch2[SAMPLE_COUNT];
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        ch1[i] = static_cast<uint16_t>(i & 0xFF);                   // every raw value
        ch2[i] = static_cast<uint16_t>(i % 7 == 0 ? 300 + i : 255 - (i & 0xFF));  // and wider ones
    }
    for (int t = 0; t < TIME_DIV_COUNT; ++t) {
        for (int v = 0; v < VOLT_DIV_COUNT; ++v) {
            const double v1 = VoltDivTable[v].volts;
            const double v2 = VoltDivTable[VOLT_DIV_COUNT - 1 - v].volts;
            for (int mode : {0, 1, 2, -1}) {
                ASSERT_EQ(SharedTable(mode, ch1, ch2, v1, v2, TimeDivTable[t].seconds),
                          PlainTable(mode, ch1, ch2, v1, v2, TimeDivTable[t].seconds))
                    << "time/div " << TimeDivTable[t].label << ", V/div " << VoltDivTable[v].label
                    << ", mode " << mode;
            }
        }
    }
}

TEST(TextLines, TimeOfARowInMilliseconds) {
    EXPECT_EQ(TextTimeMs(0, 0.01), 0.0);
    EXPECT_EQ(TextTimeMs(1023, 0.01), 102.4);
    EXPECT_EQ(TextTimeMs(1, 0.0000001), 1.0009775171065497e-06);
}

}  // namespace
