// The --png picture against what the drawing's formulas give, for each
// channel mode, colour and black and white, and each focus: the
// graticule's lines where the steps of (size + 1) / 10 fall, flat traces
// on the rows of their raw values and as wide as the focus, channel 1 over
// channel 2; read back from the file by a PNG reader of the test's own.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "read/picture.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"
#include "tests/display/canvas.h"
#include "tests/read/png_reader.h"

namespace {

class ReadPictureTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        path = "/tmp/karvo-read-picture-" + std::to_string(getpid()) + ".png";
    }
    void TearDown() override {
        MainDialogTest::TearDown();
        unlink(path.c_str());
    }
    // The picture karvo-read writes with these options, read back.
    void WriteAndRead(const READ_OPTIONS& options, PNG_PICTURE* png) {
        std::string message;
        ASSERT_TRUE(WriteFramePicture(options, path, &message)) << message;
        std::string error;
        ASSERT_TRUE(ReadPngFile(path, png, &error)) << error;
    }

    std::string path;
};

// Where the graticule's lines fall on the 534 x 344 panel: from the left
// and top edges in steps of 535 / 10 and 345 / 10, truncated, and on the
// last column and row.
constexpr int GRID_COLUMNS[] = {0, 53, 107, 160, 214, 267, 321, 374, 428, 481, 533};
constexpr int GRID_ROWS[] = {0, 34, 69, 103, 138, 172, 207, 241, 276, 310, 343};
// Columns that no vertical line crosses, spread over the panel.
constexpr int OPEN_COLUMNS[] = {1, 20, 100, 300, 500, 532};
constexpr int OPEN_ROW = 20;  // no horizontal line and no trace on it

bool IsIn(const int* first, const int* last, int value) { return std::find(first, last, value) != last; }

TEST_F(ReadPictureTest, ThePixelsOfTheFormulas) {
    // Channel 1 flat at raw 200, channel 2 at raw 150: rows whose traces,
    // three pixels wide at most, touch no grid line.
    FillSamples(Ch1Samples, 200);
    FillSamples(Ch2Samples, 150);
    for (int mode = 0; mode < CHANNEL_MODE_COUNT; ++mode) {
        for (const bool blackWhite : {false, true}) {
            for (int focus = 1; focus <= 3; ++focus) {
                READ_OPTIONS options;
                options.channelMode = static_cast<int16_t>(mode);
                options.blackWhite = blackWhite;
                options.focus = focus;
                PNG_PICTURE png;
                ASSERT_NO_FATAL_FAILURE(WriteAndRead(options, &png));
                SCOPED_TRACE("mode " + std::to_string(mode) + (blackWhite ? " bw" : " colour") + " focus " +
                             std::to_string(focus));
                ASSERT_EQ(png.width, PANEL_WIDTH_PX);
                ASSERT_EQ(png.height, PANEL_HEIGHT_PX);
                const auto pixel = [&png](int x, int y) { return png.pixels[static_cast<size_t>(y * png.width + x)]; };
                const COLORREF background = blackWhite ? PIXEL_WHITE : PIXEL_BLACK;
                const COLORREF grid = blackWhite ? PIXEL_BLACK : PIXEL_GREY;
                struct TRACE {
                    bool drawn;
                    int row;
                    COLORREF colour;
                } traces[] = {
                    {mode != CHANNEL_MODE_CH2, ROW_OF_RAW_200, blackWhite ? PIXEL_BLACK : PIXEL_GREEN},
                    {mode != CHANNEL_MODE_CH1, ROW_OF_RAW_150, blackWhite ? PIXEL_BLACK : PIXEL_RED},
                };
                for (int x = 0; x < PANEL_WIDTH_PX; ++x) {
                    const bool line = IsIn(std::begin(GRID_COLUMNS), std::end(GRID_COLUMNS), x);
                    ASSERT_EQ(pixel(x, OPEN_ROW), line ? grid : background) << "column " << x;
                }
                for (const int x : OPEN_COLUMNS) {
                    for (int y = 0; y < PANEL_HEIGHT_PX; ++y) {
                        bool nearTrace = false;
                        for (const TRACE& trace : traces) {
                            nearTrace = nearTrace || (trace.drawn && y >= trace.row - 1 && y <= trace.row + 1);
                        }
                        const bool line = IsIn(std::begin(GRID_ROWS), std::end(GRID_ROWS), y);
                        if (!nearTrace) {
                            ASSERT_EQ(pixel(x, y), line ? grid : background) << "column " << x << " row " << y;
                        }
                    }
                    for (const TRACE& trace : traces) {
                        if (!trace.drawn) {
                            continue;
                        }
                        // The pen's width in the rows about the trace's own,
                        // which it always covers; the rest is background.
                        int wide = 0;
                        for (int y = trace.row - 1; y <= trace.row + 1; ++y) {
                            wide += pixel(x, y) == trace.colour;
                            EXPECT_TRUE(pixel(x, y) == trace.colour || pixel(x, y) == background)
                                << "column " << x << " row " << y;
                        }
                        EXPECT_EQ(pixel(x, trace.row), trace.colour) << "column " << x;
                        EXPECT_EQ(wide, focus) << "column " << x << " row " << trace.row;
                    }
                }
            }
        }
    }
}

// Both channels on one row: channel 1 is drawn last, over channel 2.
TEST_F(ReadPictureTest, ChannelOneLiesOverChannelTwo) {
    FillSamples(Ch1Samples, 200);
    FillSamples(Ch2Samples, 200);
    READ_OPTIONS options;
    options.channelMode = CHANNEL_MODE_BOTH;
    PNG_PICTURE png;
    ASSERT_NO_FATAL_FAILURE(WriteAndRead(options, &png));
    for (const int x : OPEN_COLUMNS) {
        EXPECT_EQ(png.pixels[static_cast<size_t>(ROW_OF_RAW_200 * png.width + x)], PIXEL_GREEN) << x;
    }
}

// A flat channel 1 at raw 200 on black with the grey graticule: the rows
// of the panel's own size, worked by hand in tests/display/canvas.h.
TEST_F(ReadPictureTest, TheTraceLiesOnItsRow) {
    FillSamples(Ch1Samples, 200);
    READ_OPTIONS options;
    options.channelMode = CHANNEL_MODE_CH1;
    PNG_PICTURE png;
    ASSERT_NO_FATAL_FAILURE(WriteAndRead(options, &png));
    ASSERT_EQ(png.width, PANEL_WIDTH_PX);
    ASSERT_EQ(png.height, PANEL_HEIGHT_PX);
    const auto pixel = [&png](int x, int y) { return png.pixels[static_cast<size_t>(y * png.width + x)]; };
    for (int x = 1; x < PANEL_WIDTH_PX - 1; x += 9) {
        EXPECT_EQ(pixel(x, ROW_OF_RAW_200), PIXEL_GREEN) << x;
    }
    EXPECT_EQ(pixel(20, ROW_OF_RAW_200 - 1), PIXEL_BLACK);
    EXPECT_EQ(pixel(20, ROW_OF_RAW_200 + 1), PIXEL_BLACK);
    EXPECT_EQ(pixel(20, 69), PIXEL_GREY);  // grid lines (344 + 1) / 10 = 34.5 apart: the second at 69
    EXPECT_EQ(pixel(0, 3), PIXEL_GREY);
    EXPECT_EQ(pixel(20, 3), PIXEL_BLACK);
}

TEST_F(ReadPictureTest, AFileThatCannotBeMadeIsNamedWithTheReason) {
    READ_OPTIONS options;
    std::string message;
    const int objects = LiveGdiObjectCount();
    EXPECT_FALSE(WriteFramePicture(options, "/nonexistent-folder/a.png", &message));
    EXPECT_EQ(message, "cannot write the PNG \"/nonexistent-folder/a.png\": no new file can be made beside it: "
                       "No such file or directory. Choose a directory you can write to.");
    // A FIFO or a device is never written to: the picture goes only into a
    // file of its own. Both are made here, never the system's own.
    const std::string fifo = path + ".fifo";
    const std::string device = path + ".full";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const bool deviceMade = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;  // as /dev/full
    for (const std::string& target : {fifo, device}) {
        if (target == device && !deviceMade) {
            continue;
        }
        SCOPED_TRACE(target);
        EXPECT_FALSE(WriteFramePicture(options, target, &message));
        EXPECT_EQ(message, "cannot write the PNG \"" + target + "\": not a regular file. It goes only into a file of "
                           "its own; name a new file or a regular one.");
    }
    unlink(fifo.c_str());
    unlink(device.c_str());
    EXPECT_EQ(LiveGdiObjectCount(), objects);  // the bitmap and the DC are gone again
    if (!deviceMade) {
        GTEST_SKIP() << "the device node case: mknod needs root (CAP_MKNOD) here";
    }
}

}  // namespace
