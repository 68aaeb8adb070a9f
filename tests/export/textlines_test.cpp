// The table's lines against rows worked by hand, and against the table
// written the plain way, one "%g\t%g\r\n" line at a time from the formulas
// with its points made commas: every time/div, every V/div, each channel
// mode, every raw value and values beyond a byte.
#include "export/textlines.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/samples.h"
#include "tests/export/table_lines.h"

namespace {

std::string PlainTable(int mode, const uint16_t* ch1, const uint16_t* ch2, double v1, double v2,
                       double secondsPerDiv) {
    std::string table;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        const double t = r / 1023.0 * secondsPerDiv * 10.0 * 1000.0 * 1.024;
        const double a = (ch1[r] - 127) / 255.0 * v1 * 10.0;
        const double b = (ch2[r] - 127) / 255.0 * v2 * 10.0;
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

// Time of row r: r / 1023 x s/div x 10 x 1000 x 1.024 ms; volts of a raw
// value: (raw - 127) / 255 x V/div x 10; both as "%g" with a comma.
TEST(TextLines, RowsWorkedByHand) {
    uint16_t ch1[SAMPLE_COUNT];
    uint16_t ch2[SAMPLE_COUNT];
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        ch1[i] = static_cast<uint16_t>(i & 0xFF);
        ch2[i] = static_cast<uint16_t>(255 - (i & 0xFF));
    }
    ch2[3] = 300;  // wider than a byte: 173 / 255 x 2 V x 10 = 13.5686
    const struct {
        int mode;
        double v1, v2, secondsPerDiv;
        int row;
        const char* line;
    } cases[] = {
        // 0 ms; -127 / 255 x 20 = -9.96078; 128 / 255 x 20 = 10.0392
        {2, 2.0, 2.0, 0.01, 0, "0\t-9,96078\t10,0392\r\n"},
        // 0.1024 / 1.023 = 0.100098 ms; -126 / 255 x 20 = -9.88235; 127 / 255 x 20 = 9.96078
        {2, 2.0, 2.0, 0.01, 1, "0,100098\t-9,88235\t9,96078\r\n"},
        // 3 x 0.100098 = 0.300293 ms; -124 / 255 x 20 = -9.72549; raw 300 as above
        {2, 2.0, 2.0, 0.01, 3, "0,300293\t-9,72549\t13,5686\r\n"},
        // 127 x 0.100098 = 12.7124 ms; raw 127 is 0 V; 1 / 255 x 20 = 0.0784314
        {0, 2.0, 2.0, 0.01, 127, "12,7124\t0\r\n"},
        {1, 2.0, 2.0, 0.01, 127, "12,7124\t0,0784314\r\n"},
        // 999 x 0.100098 = 99.9977 ms; raw 231: 104 / 255 x 20 = 8.15686; raw 24: -103 / 255 x 20 = -8.07843
        {2, 2.0, 2.0, 0.01, 999, "99,9977\t8,15686\t-8,07843\r\n"},
        // 1.024e-6 / 1.023 = 1.00098e-06 ms; -126 / 255 x 0.05 = -0.0247059
        {0, 0.005, 2.0, 0.0000001, 1, "1,00098e-06\t-0,0247059\r\n"},
        // 2 x 2048 / 1023 = 4.00391 ms; raw 253 at 20 V: 126 / 255 x 200 = 98.8235
        {1, 2.0, 20.0, 0.2, 2, "4,00391\t98,8235\r\n"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = TableLines(SharedTable(c.mode, ch1, ch2, c.v1, c.v2, c.secondsPerDiv));
        ASSERT_EQ(lines.size(), static_cast<size_t>(TEXT_ROWS));
        EXPECT_EQ(lines[static_cast<size_t>(c.row)], c.line) << "mode " << c.mode << " row " << c.row;
    }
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
