// The --png picture pixel for pixel against the bitmap copy of the same
// samples, for each channel mode, colour and black and white, and each
// focus; read back from the file by a PNG reader of the test's own.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "export/bitmapcopy.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "read/picture.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"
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
                std::string message;
                ASSERT_TRUE(WriteFramePicture(options, path, &message)) << message;
                PNG_PICTURE png;
                std::string error;
                ASSERT_TRUE(ReadPngFile(path, &png, &error)) << error;

                const std::string name = "mode " + std::to_string(mode) + (blackWhite ? " bw" : " colour") +
                                         " focus " + std::to_string(focus);
                ASSERT_EQ(png.width, 534) << name;
                ASSERT_EQ(png.height, 344) << name;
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

TEST_F(ReadPictureTest, AFileThatCannotBeMadeIsNamedWithTheReason) {
    READ_OPTIONS options;
    std::string message;
    const int objects = LiveGdiObjectCount();
    EXPECT_FALSE(WriteFramePicture(options, "/nonexistent-folder/a.png", &message));
    EXPECT_EQ(message, "cannot write the PNG \"/nonexistent-folder/a.png\": No such file or directory");
    EXPECT_FALSE(WriteFramePicture(options, "/dev/full", &message));
    EXPECT_EQ(message, "cannot write the PNG \"/dev/full\": No space left on device");
    EXPECT_EQ(LiveGdiObjectCount(), objects);  // the bitmap and the DC are gone again
}

}  // namespace
