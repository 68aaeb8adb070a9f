// The --png picture pixel for pixel against the bitmap copy of the same
// samples, for each channel mode, colour and black and white, and each
// focus; read back from the file by a PNG reader of the test's own.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <string>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "export/bitmapcopy.h"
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

TEST_F(ReadPictureTest, ThePngIsTheBitmapCopy) {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        Ch1Samples[i] = static_cast<uint16_t>((i * 5) & 0xFF);
        Ch2Samples[i] = static_cast<uint16_t>(255 - (i & 0xFF));
    }
    for (int mode = 0; mode < CHANNEL_MODE_COUNT; ++mode) {
        for (BOOL blackWhite : {FALSE, TRUE}) {
            for (int focus = 1; focus <= 3; ++focus) {
                Select(IDC_CHANNEL, mode);
                ChooseFocus(focus);
                CopyAsBitmap(hDlg, blackWhite);
                CLIPBOARD_IMAGE copy;
                ASSERT_TRUE(ReadClipboardImage(&copy));

                READ_OPTIONS options;
                options.channelMode = static_cast<int16_t>(mode);
                options.blackWhite = blackWhite != FALSE;
                options.focus = focus;
                PNG_PICTURE png;
                ASSERT_NO_FATAL_FAILURE(WriteAndRead(options, &png));

                const std::string name = "mode " + std::to_string(mode) + (blackWhite ? " bw" : " colour") +
                                         " focus " + std::to_string(focus);
                ASSERT_EQ(png.width, PANEL_WIDTH_PX) << name;
                ASSERT_EQ(png.height, PANEL_HEIGHT_PX) << name;
                ASSERT_EQ(copy.width, png.width) << name;
                ASSERT_EQ(copy.height, png.height) << name;
                size_t differing = 0;
                for (size_t k = 0; k < png.pixels.size(); ++k) {
                    differing += png.pixels[k] != copy.pixels[k];
                }
                EXPECT_EQ(differing, 0u) << name;
            }
        }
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
