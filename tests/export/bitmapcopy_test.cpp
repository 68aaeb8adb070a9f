// The bitmap copies as another program reads them from the clipboard: the
// colours of the colour copy, only black and white in the other, the traces
// as wide as the focus the user chose, drawn to the panel as it is now, and
// nothing changed or left behind when no bitmap can be made.
#include "export/bitmapcopy.h"

#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "display/panel.h"
#include "export/textcopy.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/display/canvas.h"
#include "tests/app/dialog_fixture.h"

namespace {

// Each test sets samples, channel mode or focus on the live dialog, runs CopyAsBitmap and reads
// the clipboard back as an array of pixels. Single pixels at known places tell background,
// graticule and trace apart, while sets and counts over the whole image show that no other colour
// slipped in. The last two tests compare live GDI object counts around the copies.
constexpr BOOL COLOUR = 0;
constexpr BOOL BLACK_WHITE = 1;

class BitmapCopyTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this test
        // the lines below would go on with a dialog that may not exist.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(GetClientRect(GetDlgItem(hDlg, IDC_PANEL), &panel));
        // The ROW_OF_RAW constants are fixed rows, so the panel must have its expected size before
        // they are used.
        ASSERT_EQ(panel.right, PANEL_WIDTH_PX);
        ASSERT_EQ(panel.bottom, PANEL_HEIGHT_PX);
    }
    void Mode(int mode) { Select(IDC_CHANNEL, mode); }
    // ASSERT macros need a void function, so a failed read is only recorded here and the image is
    // returned all the same.
    CLIPBOARD_IMAGE Copy(BOOL blackWhite) {
        CopyAsBitmap(hDlg, blackWhite);
        CLIPBOARD_IMAGE image;
        EXPECT_TRUE(ReadClipboardImage(&image));
        EXPECT_EQ(image.width, panel.right);
        EXPECT_EQ(image.height, panel.bottom);
        return image;
    }
    // Pixels are stored row by row: in an image 500 wide, (20, 3) is element 3 x 500 + 20 = 1520.
    // The caller keeps x and y inside the image.
    static COLORREF Pixel(const CLIPBOARD_IMAGE& image, int x, int y) {
        return image.pixels[static_cast<size_t>(y * image.width + x)];
    }
    // Pixels of the colour in column x within three rows of row y.
    static int CountNear(const CLIPBOARD_IMAGE& image, int x, int y, COLORREF colour) {
        int count = 0;
        // Seven rows are read, so y needs three rows of image on either side; each match adds 1.
        for (int row = y - 3; row <= y + 3; ++row) count += Pixel(image, x, row) == colour;
        return count;
    }

    RECT panel = {};
};

TEST_F(BitmapCopyTest, ColourCopyIsTheScreenWithoutLabels) {
    Mode(0);
    const CLIPBOARD_IMAGE image = Copy(COLOUR);
    ASSERT_FALSE(image.pixels.empty());
    EXPECT_EQ(Pixel(image, 20, 3), PIXEL_BLACK);
    EXPECT_EQ(Pixel(image, 0, 3), PIXEL_GREY);
    EXPECT_EQ(Pixel(image, panel.right - 1, 3), PIXEL_GREY);
    EXPECT_EQ(Pixel(image, 20, ROW_OF_RAW_127), PIXEL_GREEN);
    const std::set<COLORREF> colours(image.pixels.begin(), image.pixels.end());
    // The exact set also rules out red, as mode 0 leaves channel 2 undrawn.
    EXPECT_EQ(colours, (std::set<COLORREF>{PIXEL_BLACK, PIXEL_GREY, PIXEL_GREEN}));
}

TEST_F(BitmapCopyTest, BlackAndWhiteCopyHoldsOnlyBlackAndWhite) {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        // Climbs by 5 and wraps: sample 51 is 255, sample 52 is 260 & 0xFF = 4. Channel 2 falls by
        // 1 meanwhile, so the traces cross.
        Ch1Samples[i] = static_cast<uint16_t>((i * 5) & 0xFF);
        Ch2Samples[i] = static_cast<uint16_t>(255 - (i & 0xFF));
    }
    for (int mode = 0; mode < CHANNEL_MODE_COUNT; ++mode) {
        Mode(mode);
        const CLIPBOARD_IMAGE image = Copy(BLACK_WHITE);
        const std::set<COLORREF> colours(image.pixels.begin(), image.pixels.end());
        EXPECT_EQ(colours, (std::set<COLORREF>{PIXEL_BLACK, PIXEL_WHITE})) << "mode " << mode;
        EXPECT_EQ(Pixel(image, 20, 3), PIXEL_WHITE);
        EXPECT_EQ(Pixel(image, 0, 3), PIXEL_BLACK);
        EXPECT_EQ(Pixel(image, 3, panel.bottom - 1), PIXEL_BLACK);
    }
    FillSamples(Ch1Samples, SAMPLE_CENTER);
    Mode(0);
    EXPECT_EQ(Pixel(Copy(BLACK_WHITE), 20, ROW_OF_RAW_127), PIXEL_BLACK);
}

TEST_F(BitmapCopyTest, TracesAreAsWideAsTheChosenFocusAndAsOnTheScreen) {
    FillSamples(Ch1Samples, 150);  // a trace row four rows clear of the graticule
    const int row = ROW_OF_RAW_150;
    for (int width = 1; width <= 3; ++width) {
        ChooseFocus(width);
        CLIPBOARD_IMAGE screen;
        ASSERT_TRUE(GetWindowPicture(GetDlgItem(hDlg, IDC_PANEL), &screen));
        EXPECT_EQ(CountNear(screen, 20, row, PIXEL_GREEN), width);
        EXPECT_EQ(CountNear(Copy(COLOUR), 20, row, PIXEL_GREEN), width) << "focus " << width;
        // The graticule is black here too, but at four rows away it stays outside the rows
        // counted.
        EXPECT_EQ(CountNear(Copy(BLACK_WHITE), 20, row, PIXEL_BLACK), width) << "focus " << width;
    }
}

TEST_F(BitmapCopyTest, BothChannelsWithChannelOneOnTop) {
    FillSamples(Ch1Samples, 200);
    FillSamples(Ch2Samples, 50);
    Mode(2);
    CLIPBOARD_IMAGE image = Copy(COLOUR);
    EXPECT_EQ(Pixel(image, 30, ROW_OF_RAW_200), PIXEL_GREEN);
    EXPECT_EQ(Pixel(image, 30, ROW_OF_RAW_50), PIXEL_RED);

    // With equal samples the two traces coincide, so channel 1 must hide every red pixel.
    FillSamples(Ch2Samples, 200);
    image = Copy(COLOUR);
    EXPECT_EQ(Pixel(image, 30, ROW_OF_RAW_200), PIXEL_GREEN);
    EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), PIXEL_RED), 0);

    Mode(1);
    image = Copy(COLOUR);
    EXPECT_EQ(Pixel(image, 30, ROW_OF_RAW_200), PIXEL_RED);
    EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), PIXEL_GREEN), 0);
}

TEST_F(BitmapCopyTest, TracesAreScaledToThePanelAsItIsNow) {
    FillSamples(Ch1Samples, 255);
    const RECT started = PanelRect;
    PanelRect = RECT{0, 0, 50, 50};  // what the screen would use; the copy ignores it
    const CLIPBOARD_IMAGE image = Copy(COLOUR);
    PanelRect = started;
    // Scaled to the 50 pixel rectangle, the trace would end far to the left of this column; green
    // here shows that the real client size was used.
    EXPECT_EQ(Pixel(image, panel.right - 20, ROW_OF_RAW_255), PIXEL_GREEN);
}

TEST_F(BitmapCopyTest, NoBitmapLeavesTheClipboardAlone) {
    // Known text goes on the clipboard first, so a failed copy that emptied or replaced it would
    // show.
    CopyAsText(hDlg, 2.0, 2.0, 0.01);
    const std::string text = ReadClipboardText();
    ASSERT_FALSE(text.empty());
    const int before = LiveGdiObjectCount();
    FailBitmapCreations(1);
    CopyAsBitmap(hDlg, COLOUR);
    FailBitmapCreations(0);
    EXPECT_EQ(ReadClipboardText(), text);
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

TEST_F(BitmapCopyTest, CopyingLeavesNoGdiObjectBehind) {
    ChooseFocus(3);
    Mode(2);
    // One copy comes before the count because the clipboard keeps a bitmap. Each later copy
    // replaces that one, so the number should stay level; counting from an empty clipboard would
    // show a rise that is no leak.
    CopyAsBitmap(hDlg, COLOUR);
    const int before = LiveGdiObjectCount();
    for (int k = 0; k < 100; ++k) {
        // Even k copies in colour and odd k in black and white, so both paths run 50 times.
        CopyAsBitmap(hDlg, k % 2 ? BLACK_WHITE : COLOUR);
    }
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

}  // namespace
