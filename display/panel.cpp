// Painting of the owner-drawn scope panel on WM_DRAWITEM: black screen, grey
// graticule, the traces of the chosen channel mode, and the mean and RMS of
// the channel shown written into the two labels above it. With BitBltOn the
// picture is composed off-screen and copied in one step, so it never flickers.
#include "display/panel.h"

#include "display/cformat.h"
#include "display/dialog_controls.h"
#include "display/geometry.h"
#include "platform/win/winapi.h"
#include "signal/measure.h"
#include "signal/samples.h"

HPEN hPenCh1 = nullptr;
HPEN hPenCh2 = nullptr;
HPEN hPenGrid = nullptr;
RECT PanelRect = {0, 0, 0, 0};

namespace {

constexpr int LABEL_BUFFER_SIZE = 256;  // characters, terminator included

int16_t ListSelection(HWND hDlg, int id) {
    return static_cast<int16_t>(SendDlgItemMessage(hDlg, id, CB_GETCURSEL, 0, 0));
}

// Mean and RMS of one channel at the V/div its list shows. The index is
// written back into the program's selection. Without a valid row (a list
// with nothing chosen) the labels keep the last texts and the selection its
// last row, so that neither this paint nor a later text copy reads outside
// the table.
void ShowMeasurements(HWND hDlg, const uint16_t* samples, int vdivListId, int16_t* voltIndex) {
    const int16_t row = ListSelection(hDlg, vdivListId);
    if (row < 0 || row >= VOLT_DIV_COUNT) {
        return;
    }
    *voltIndex = row;
    const double voltsPerDiv = VoltDivTable[row].volts;
    char text[LABEL_BUFFER_SIZE];
    FormatCNumbers(text, sizeof text, "Ar. Mittelwert: %3.2lf Volt", ComputeMean(samples, voltsPerDiv));
    SetDlgItemText(hDlg, IDC_MEAN_LABEL, text);
    FormatCNumbers(text, sizeof text, "TRUE RMS: %3.2lf Volt", ComputeTrueRms(samples, voltsPerDiv));
    SetDlgItemText(hDlg, IDC_RMS_LABEL, text);
}

// Everything of one picture, on the target DC: background, graticule, the
// traces of the current channel mode, and the labels.
void DrawPanelPicture(HWND hDlg, HDC target, const RECT& rc) {
    const HGDIOBJ previousBrush = SelectObject(target, GetStockObject(BLACK_BRUSH));
    Rectangle(target, 0, 0, rc.right, rc.bottom);
    DrawGrid(target, rc, hPenGrid);

    ChannelMode = ListSelection(hDlg, IDC_CHANNEL);
    DrawChannelTraces(target, PanelRect, ChannelMode, hPenCh1, hPenCh2);
    // The labels measure the channel shown alone.
    switch (ChannelMode) {
    case CHANNEL_MODE_CH1:
        ShowMeasurements(hDlg, Ch1Samples, IDC_CH1_VDIV, &Ch1VoltIndex);
        break;
    case CHANNEL_MODE_CH2:
        ShowMeasurements(hDlg, Ch2Samples, IDC_CH2_VDIV, &Ch2VoltIndex);
        break;
    case CHANNEL_MODE_BOTH:
        SetDlgItemText(hDlg, IDC_MEAN_LABEL, "");
        SetDlgItemText(hDlg, IDC_RMS_LABEL, "");
        break;
    default:
        break;  // no channel chosen: the labels stay as they are
    }

    SelectObject(target, previousBrush);
}

}  // namespace

void PaintPanel(HWND hDlg, const DRAWITEMSTRUCT* drawItem) {
    // Focus and press changes of the button do not touch the screen.
    if (!(drawItem->itemAction & ODA_DRAWENTIRE)) {
        return;
    }
    const HDC dc = drawItem->hDC;
    const RECT rc = drawItem->rcItem;

    if (!BitBltOn) {
        DrawPanelPicture(hDlg, dc, rc);
        return;
    }

    const HDC memoryDC = CreateCompatibleDC(dc);
    if (!memoryDC) {
        return;
    }
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
    if (!bitmap) {
        DeleteDC(memoryDC);  // no picture this time; nothing is reported
        return;
    }
    const HBITMAP previousBitmap = SelectObject(memoryDC, bitmap);
    DrawPanelPicture(hDlg, memoryDC, rc);
    BitBlt(dc, 0, 0, rc.right, rc.bottom, memoryDC, 0, 0, SRCCOPY);
    SelectObject(memoryDC, previousBitmap);
    DeleteDC(memoryDC);
    DeleteObject(bitmap);
}
