// The scope panel painted in the main dialog: the labels of each channel
// mode, the trace colours and widths, the same picture with and without
// off-screen composition, the paint skipped when no bitmap can be had, no
// GDI object left behind, and labels that ignore the process locale.
#include "display/panel.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/maindlg.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/app/dialog_fixture.h"
#include "tests/display/canvas.h"
#include "tests/display/number_locales.h"

namespace {

// Sets samples and list selections in a running main dialog, has the panel painted, then reads
// labels and pixels back. PaintOnCanvas calls PaintPanel straight onto the fixture's canvas;
// ScreenPicture goes through RepaintPanel and copies what the panel window shows. Both depend on
// program globals such as the sample buffers, PanelRect and BitBltOn, so a test sets these before
// it paints. The expected rows and columns hold for the 534 x 344 panel that SetUp insists on.
constexpr int ROW_2V = 3;  // "2 V"
constexpr int ROW_1V = 4;  // "1 V"

class PanelTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a dialog that may not exist.
        if (HasFatalFailure()) return;
        ASSERT_EQ(PanelRect.right, PANEL_WIDTH_PX);
        ASSERT_EQ(PanelRect.bottom, PANEL_HEIGHT_PX);
        ASSERT_TRUE(MakeCanvas(&canvas, PanelRect.right, PanelRect.bottom));
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that failed; FreeCanvas does nothing for a canvas that
        // was not made.
        FreeCanvas(&canvas);
        MainDialogTest::TearDown();
    }

    std::string Text(int id) {
        // Zeroed, so a read that copies nothing gives an empty string.
        char buffer[256] = {};
        GetWindowText(GetDlgItem(hDlg, id), buffer, sizeof buffer);
        return buffer;
    }
    // PaintPanel straight onto the canvas, as WM_DRAWITEM would call it
    // (the item's rectangle is the panel's unless one is given).
    void PaintOnCanvas(UINT itemAction = ODA_DRAWENTIRE, const RECT* rcItem = nullptr) {
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.CtlID = IDC_PANEL;
        item.itemAction = itemAction;
        item.hwndItem = GetDlgItem(hDlg, IDC_PANEL);
        item.hDC = canvas.dc;
        item.rcItem = rcItem ? *rcItem : PanelRect;
        PaintPanel(hDlg, &item);
    }
    CLIPBOARD_IMAGE ScreenPicture() {
        CLIPBOARD_IMAGE picture;
        RepaintPanel(hDlg);
        // EXPECT, since ASSERT needs a function returning void. On failure the picture goes back
        // as it is, which is why callers check its size before they index the pixels.
        EXPECT_TRUE(GetWindowPicture(GetDlgItem(hDlg, IDC_PANEL), &picture));
        return picture;
    }

    TEST_CANVAS canvas;
};

enum Pattern { FLAT, ALTERNATE_0_254 };

// One paint and the texts it must give. The two rows are selections in the V/div lists; where they
// differ, a label computed with the other channel's range would show a different figure.
struct LabelCase {
    int mode;
    uint16_t ch1, ch2;
    Pattern pattern;  // applied to the channel shown
    int ch1Row, ch2Row;
    const char* mean;
    const char* rms;
};

TEST_F(PanelTest, LabelsShowTheMeasurementsOfTheChannelMode) {
    // The volts of a flat channel are (raw - 127) / 255 x V/div x 10; its
    // mean is that value and its RMS the value's size.
    const LabelCase cases[] = {
        // 128 / 255 x 2 V x 10 = 10.039
        {0, 255, 127, FLAT, ROW_2V, ROW_1V, "Ar. Mittelwert: 10.04 Volt", "TRUE RMS: 10.04 Volt"},
        // -127 / 255 x 2 V x 10 = -9.961
        {0, 0, 255, FLAT, ROW_2V, ROW_1V, "Ar. Mittelwert: -9.96 Volt", "TRUE RMS: 9.96 Volt"},
        {0, 127, 255, FLAT, ROW_2V, ROW_2V, "Ar. Mittelwert: 0.00 Volt", "TRUE RMS: 0.00 Volt"},
        // channel 2 at 1 V: -127 / 255 x 10 = -4.980 and +4.980 in turn
        {1, 255, 0, ALTERNATE_0_254, ROW_2V, ROW_1V, "Ar. Mittelwert: 0.00 Volt", "TRUE RMS: 4.98 Volt"},
        // channel 2 at 2 V: 128 / 255 x 2 V x 10 = 10.039
        {1, 255, 255, FLAT, ROW_1V, ROW_2V, "Ar. Mittelwert: 10.04 Volt", "TRUE RMS: 10.04 Volt"},
        {2, 255, 0, FLAT, ROW_2V, ROW_2V, "", ""},
    };
    for (const LabelCase& c : cases) {
        FillSamples(Ch1Samples, c.ch1);
        FillSamples(Ch2Samples, c.ch2);
        if (c.pattern == ALTERNATE_0_254) {
            uint16_t* shown = c.mode == 0 ? Ch1Samples : Ch2Samples;
            // 0 and 254 lie 127 below and 127 above the centre, so the mean cancels to 0 while the
            // RMS stays at 127 / 255 x 1 V x 10 = 4.98.
            for (int i = 0; i < SAMPLE_COUNT; ++i) shown[i] = (i % 2) ? 254 : 0;
        }
        Select(IDC_CHANNEL, c.mode);
        Select(IDC_CH1_VDIV, c.ch1Row);
        Select(IDC_CH2_VDIV, c.ch2Row);
        // A text no paint produces: it tells labels that were written, or emptied as in mode 2,
        // from labels left alone.
        SetDlgItemText(hDlg, IDC_MEAN_LABEL, "stale");
        SetDlgItemText(hDlg, IDC_RMS_LABEL, "stale");
        PaintOnCanvas();
        EXPECT_EQ(Text(IDC_MEAN_LABEL), c.mean) << "mode " << c.mode;
        EXPECT_EQ(Text(IDC_RMS_LABEL), c.rms) << "mode " << c.mode;
        EXPECT_EQ(ChannelMode, c.mode);
        // The row is checked just for the channel shown; in mode 2 neither index is looked at.
        if (c.mode == 0) {
            EXPECT_EQ(Ch1VoltIndex, c.ch1Row);
        }
        if (c.mode == 1) {
            EXPECT_EQ(Ch2VoltIndex, c.ch2Row);
        }
    }
}

TEST_F(PanelTest, NoChannelChosenDrawsNoTraceAndKeepsTheLabels) {
    FillSamples(Ch1Samples, 255);
    PaintOnCanvas();
    ASSERT_EQ(Text(IDC_MEAN_LABEL), "Ar. Mittelwert: 10.04 Volt");
    Select(IDC_CHANNEL, -1);
    // New samples, so that a label computed again would read -9.96 and not the 10.04 of the first
    // paint.
    FillSamples(Ch1Samples, 0);
    PaintOnCanvas();
    EXPECT_EQ(ChannelMode, -1);
    EXPECT_EQ(Text(IDC_MEAN_LABEL), "Ar. Mittelwert: 10.04 Volt");
    EXPECT_EQ(Text(IDC_RMS_LABEL), "TRUE RMS: 10.04 Volt");
    for (int x = 0; x < canvas.width; ++x) {
        ASSERT_NE(GetPixel(canvas.dc, x, PanelRect.bottom - 1), PIXEL_GREEN) << x;
        // Row 0 is where the first paint drew its trace of raw 255, so this also shows that the
        // second paint covered the old picture.
        ASSERT_NE(GetPixel(canvas.dc, x, 0), PIXEL_GREEN) << x;
    }
}

TEST_F(PanelTest, AVoltListWithoutSelectionKeepsTheLabelsAndTheLastRow) {
    FillSamples(Ch1Samples, 255);
    Select(IDC_CH1_VDIV, ROW_1V);
    PaintOnCanvas();
    ASSERT_EQ(Text(IDC_MEAN_LABEL), "Ar. Mittelwert: 5.02 Volt");
    ASSERT_EQ(Ch1VoltIndex, ROW_1V);
    Select(IDC_CH1_VDIV, -1);
    // The case needs a list that really reports no selection; otherwise the paint would find a row
    // and the checks below would mean nothing.
    if (SendDlgItemMessage(hDlg, IDC_CH1_VDIV, CB_GETCURSEL, 0, 0) != CB_ERR) {
        GTEST_SKIP() << "the list cannot be left without a selection";
    }
    // At 1 V a fresh label would read 73 / 255 x 10 = 2.86, so 5.02 further down proves the old
    // text was kept, although the trace already follows the new samples.
    FillSamples(Ch1Samples, 200);
    PaintOnCanvas();
    EXPECT_EQ(GetPixel(canvas.dc, 21, ROW_OF_RAW_200), PIXEL_GREEN);  // the trace is drawn
    EXPECT_EQ(Text(IDC_MEAN_LABEL), "Ar. Mittelwert: 5.02 Volt");
    EXPECT_EQ(Text(IDC_RMS_LABEL), "TRUE RMS: 5.02 Volt");
    // Still a row of the table for whoever reads the selection next.
    EXPECT_EQ(Ch1VoltIndex, ROW_1V);
}

TEST_F(PanelTest, SwitchingFromBothChannelsBackFillsTheLabelsAgain) {
    FillSamples(Ch1Samples, 0);
    // No paint call follows: choosing the item must itself lead to a paint that rewrites the
    // labels.
    ChooseListItem(Item(IDC_CHANNEL), 2);
    EXPECT_EQ(Text(IDC_MEAN_LABEL), "");
    EXPECT_EQ(Text(IDC_RMS_LABEL), "");
    ChooseListItem(Item(IDC_CHANNEL), 0);
    EXPECT_EQ(Text(IDC_MEAN_LABEL), "Ar. Mittelwert: -9.96 Volt");
    EXPECT_EQ(Text(IDC_RMS_LABEL), "TRUE RMS: 9.96 Volt");
}

TEST_F(PanelTest, BlackScreenGreyGraticuleAndAGreenCentreLine) {
    PaintOnCanvas();
    EXPECT_EQ(GetPixel(canvas.dc, 20, 3), PIXEL_BLACK);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 3), PIXEL_GREY);
    EXPECT_EQ(GetPixel(canvas.dc, PanelRect.right - 1, 3), PIXEL_GREY);
    EXPECT_EQ(GetPixel(canvas.dc, 3, PanelRect.bottom - 1), PIXEL_GREY);
    // The steps from 1 by 7 also meet x = 267 (1 + 38 x 7), a graticule column, so the trace has
    // to be drawn after the grid.
    for (int x = 1; x < PanelRect.right - 1; x += 7) {
        EXPECT_EQ(GetPixel(canvas.dc, x, ROW_OF_RAW_127), PIXEL_GREEN) << x;
    }
}

TEST_F(PanelTest, BothChannelsShowGreenOverRed) {
    FillSamples(Ch1Samples, 200);
    FillSamples(Ch2Samples, 50);
    Select(IDC_CHANNEL, 2);
    PaintOnCanvas();
    EXPECT_EQ(GetPixel(canvas.dc, 21, ROW_OF_RAW_200), PIXEL_GREEN);
    EXPECT_EQ(GetPixel(canvas.dc, 21, ROW_OF_RAW_50), PIXEL_RED);

    FillSamples(Ch2Samples, 200);  // the same line: channel 1 covers channel 2
    PaintOnCanvas();
    EXPECT_EQ(GetPixel(canvas.dc, 21, ROW_OF_RAW_200), PIXEL_GREEN);
    // Not one red pixel may be left in the row, which fixes the order: channel 2 first, channel 1
    // over it.
    EXPECT_EQ(ColumnsOfColour(canvas, ROW_OF_RAW_200, PIXEL_RED), std::vector<int>{});
}

TEST_F(PanelTest, TheGraticuleFillsTheItemAndTheTracesThePanelRectOfTheStart) {
    FillSamples(Ch1Samples, 255);  // a trace along the top row
    const RECT started = PanelRect;
    // With the traces scaled to 100 pixels, raw 255 runs along row 0 to about column 102. Column
    // 50 is therefore green, while column 200 shows the graticule, which still spans the whole
    // item.
    PanelRect = RECT{0, 0, 100, 100};
    PaintOnCanvas(ODA_DRAWENTIRE, &started);
    // PanelRect is a global of the program, so it is put back as soon as the paint is done.
    PanelRect = started;
    EXPECT_EQ(GetPixel(canvas.dc, 50, 0), PIXEL_GREEN);
    EXPECT_EQ(GetPixel(canvas.dc, 200, 0), PIXEL_GREY);
    EXPECT_EQ(GetPixel(canvas.dc, canvas.width - 1, 3), PIXEL_GREY);
    EXPECT_EQ(GetPixel(canvas.dc, 3, canvas.height - 1), PIXEL_GREY);
}

TEST_F(PanelTest, ThePictureIsTheSameWithAndWithoutOffScreenComposition) {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        // Two sawtooth waves of different slope and direction, so that the traces cross the panel
        // in many places and a shifted or clipped copy would show.
        Ch1Samples[i] = static_cast<uint16_t>((i * 7) & 0xFF);
        Ch2Samples[i] = static_cast<uint16_t>(255 - ((i * 3) & 0xFF));
    }
    ChooseFocus(2);
    for (int mode = 0; mode < CHANNEL_MODE_COUNT; ++mode) {
        Select(IDC_CHANNEL, mode);
        BitBltOn = 1;
        const CLIPBOARD_IMAGE composed = ScreenPicture();
        BitBltOn = 0;
        const CLIPBOARD_IMAGE direct = ScreenPicture();
        ASSERT_EQ(composed.width, PanelRect.right);
        ASSERT_EQ(composed.height, PanelRect.bottom);
        ASSERT_EQ(direct.width, composed.width);
        ASSERT_EQ(direct.height, composed.height);
        EXPECT_TRUE(direct.pixels == composed.pixels) << "mode " << mode;
        const COLORREF shown = mode == 1 ? PIXEL_RED : PIXEL_GREEN;
        // Two pictures without any trace would be equal too; the count makes sure the channel's
        // colour is there. Mode 2 has both colours and is checked for green.
        EXPECT_NE(std::count(composed.pixels.begin(), composed.pixels.end(), shown), 0) << "mode " << mode;
    }
}

TEST_F(PanelTest, TheTraceHasTheWidthOfTheChosenFocus) {
    for (int width = 1; width <= 3; ++width) {
        ChooseFocus(width);
        const CLIPBOARD_IMAGE picture = ScreenPicture();
        ASSERT_EQ(picture.width, PanelRect.right);
        int green = 0;
        for (int y = 0; y < picture.height; ++y) {
            // Column 20 lies between the graticule columns 0 and 53, and the trace is flat, so the
            // green pixels in it add up to the pen's width.
            green += picture.pixels[static_cast<size_t>(y * picture.width + 20)] == PIXEL_GREEN;
        }
        EXPECT_EQ(green, width);
    }
}

TEST_F(PanelTest, FocusAndSelectionChangesAreNotDrawn) {
    FillCanvas(canvas, WHITE_BRUSH);
    SetDlgItemText(hDlg, IDC_MEAN_LABEL, "stale");
    PaintOnCanvas(ODA_FOCUS);
    PaintOnCanvas(ODA_SELECT);
    // A paint would have blackened row 3 and drawn the graticule's left edge in column 0, so both
    // staying fully white shows that nothing was drawn.
    EXPECT_EQ(ColumnsOfColour(canvas, 3, PIXEL_WHITE).size(), static_cast<size_t>(canvas.width));
    EXPECT_EQ(RowsOfColour(canvas, 0, PIXEL_WHITE).size(), static_cast<size_t>(canvas.height));
    EXPECT_EQ(Text(IDC_MEAN_LABEL), "stale");
}

TEST_F(PanelTest, NoOffScreenBitmapSkipsTheWholePaint) {
    FillCanvas(canvas, WHITE_BRUSH);
    SetDlgItemText(hDlg, IDC_MEAN_LABEL, "stale");
    SetDlgItemText(hDlg, IDC_RMS_LABEL, "stale");
    // Counted before the failure is set up: whatever the paint creates before it gives up must be
    // released again.
    const int before = LiveGdiObjectCount();
    FailBitmapCreations(1);
    PaintOnCanvas();
    // Ends the forced failure, so that the paint at the end of the test can get its bitmap.
    FailBitmapCreations(0);
    EXPECT_EQ(LiveGdiObjectCount(), before);
    for (int y = 0; y < canvas.height; y += 5) {
        ASSERT_EQ(ColumnsOfColour(canvas, y, PIXEL_WHITE).size(), static_cast<size_t>(canvas.width)) << y;
    }
    EXPECT_EQ(Text(IDC_MEAN_LABEL), "stale");
    EXPECT_EQ(Text(IDC_RMS_LABEL), "stale");
    PaintOnCanvas();  // the next paint works again
    EXPECT_EQ(Text(IDC_MEAN_LABEL), "Ar. Mittelwert: 0.00 Volt");
}

TEST_F(PanelTest, DirectPaintingNeedsNoBitmap) {
    FillCanvas(canvas, WHITE_BRUSH);
    BitBltOn = 0;
    // With composition off the forced failure must not matter; a paint that still asked for a
    // bitmap would leave the canvas white, as in the test above.
    FailBitmapCreations(1);
    PaintOnCanvas();
    FailBitmapCreations(0);
    EXPECT_EQ(GetPixel(canvas.dc, 20, 3), PIXEL_BLACK);
    EXPECT_EQ(GetPixel(canvas.dc, 20, ROW_OF_RAW_127), PIXEL_GREEN);
    EXPECT_EQ(Text(IDC_MEAN_LABEL), "Ar. Mittelwert: 0.00 Volt");
}

TEST_F(PanelTest, PaintingLeavesNoGdiObjectBehind) {
    // One paint before the count, so that objects which stay after a first paint are not taken for
    // a leak.
    RepaintPanel(hDlg);
    const int before = LiveGdiObjectCount();
    for (int k = 0; k < 300; ++k) {
        BitBltOn = static_cast<int16_t>(k % 2);
        // k % 2 and (k / 2) % 3 together run through the six pairs of composition and channel
        // mode: k = 0 to 5 gives each once, 300 rounds give each 50 times.
        Select(IDC_CHANNEL, (k / 2) % 3);
        RepaintPanel(hDlg);
        PaintOnCanvas();
    }
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

// (200 - 127) / 255 x 2 V x 10 = 5.72549 V in every sample: mean and RMS
// print as 5.73 with a point whatever the process locale's decimal sign.
TEST_F(PanelTest, LabelsAreTheSameBytesUnderForeignLocales) {
    FillSamples(Ch1Samples, 200);
    for (const char* name : NUMBER_TEST_LOCALES) {
        const ProcessLocale locale(name);
        // Without the locale the labels would be printed under the former one and the test would
        // pass without having tested anything. The former locale returns at the end of each round.
        ASSERT_EQ(locale.Problem(), "");
        SetDlgItemText(hDlg, IDC_MEAN_LABEL, "");
        SetDlgItemText(hDlg, IDC_RMS_LABEL, "");
        PaintOnCanvas();
        EXPECT_EQ(Text(IDC_MEAN_LABEL), "Ar. Mittelwert: 5.73 Volt") << name;
        EXPECT_EQ(Text(IDC_RMS_LABEL), "TRUE RMS: 5.73 Volt") << name;
    }
}

// The locales above test the C formatting only while German's decimal sign
// is the comma and Pashto's neither a point nor a comma.
TEST(NumberLocales, HaveTheirOwnDecimalSigns) {
    const struct {
        const char* name;
        const char* decimalPoint;
    } expected[] = {{"de_DE.UTF-8", ","}, {"ps_AF.UTF-8", "\xD9\xAB"}};  // U+066B in UTF-8
    ASSERT_EQ(std::size(expected), std::size(NUMBER_TEST_LOCALES));
    for (size_t k = 0; k < std::size(expected); ++k) {
        // Ties this table to the shared list, so that a locale added or reordered there fails here
        // until its decimal sign is entered too.
        ASSERT_STREQ(NUMBER_TEST_LOCALES[k], expected[k].name);
        const ProcessLocale locale(expected[k].name);
        ASSERT_EQ(locale.Problem(), "");
        EXPECT_EQ(locale.DecimalPoint(), expected[k].decimalPoint) << expected[k].name;
    }
}

}  // namespace
