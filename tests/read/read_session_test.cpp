// The sigrok session file's numbers: the sample rate of each time/div as
// the file holds it, and the metadata that names the channels shown.
#include <gtest/gtest.h>

#include <cstring>

#include "read/session.h"

namespace {

int TimeDivRow(const char* label) {
    for (int row = 0; row < TIME_DIV_COUNT; ++row) {
        if (std::strcmp(TimeDivTable[row].label, label) == 0) {
            return row;
        }
    }
    return -1;
}

// 1023 sample intervals span 10.24 divisions: 1023 / (10.24 x time/div), to the hertz.
TEST(ReadSession, SampleRateIsTheTimeColumnsSpacingToTheHertz) {
    const struct {
        const char* label;
        uint64_t hz;
    } cases[] = {
        {".2 s ", 500},            // 499.51...
        {"10 ms", 9990},           // 9990.234375
        {"1 ms ", 99902},          // 99902.34375
        {"1 us ", 99902344},       // 99902343.75
        {".1 us", 999023438},      // 999023437.5
    };
    for (const auto& c : cases) {
        const int row = TimeDivRow(c.label);
        ASSERT_GE(row, 0) << c.label;
        EXPECT_EQ(SessionSampleRateHz(TimeDivTable[row].seconds), c.hz) << c.label;
    }
}

TEST(ReadSession, MetadataNamesTheChannelsShown) {
    READ_OPTIONS options;
    options.timeDivIndex = static_cast<int16_t>(TimeDivRow("10 ms"));
    const char* const head = "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=9990 Hz\n";
    EXPECT_EQ(SessionMetadata(options), std::string(head) + "total analog=2\nanalog1=CH1\nanalog2=CH2\n");
    options.channelMode = CHANNEL_MODE_CH2;
    EXPECT_EQ(SessionMetadata(options), std::string(head) + "total analog=1\nanalog1=CH2\n");
    options.channelMode = CHANNEL_MODE_CH1;
    EXPECT_EQ(SessionMetadata(options), std::string(head) + "total analog=1\nanalog1=CH1\n");
}

}  // namespace
