// The "Kopieren als Bitmap" commands: the scope screen drawn afresh from the
// sample buffers into a bitmap that is handed to the clipboard, in the
// screen's colours or in black on white for printing. No measurement texts.
#include "export/bitmapcopy.h"

#include "app/ids.h"
#include "display/geometry.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"

namespace {

constexpr COLORREF COLOUR_CH1 = 0x00FF00;   // green
constexpr COLORREF COLOUR_CH2 = 0x0000FF;   // red
constexpr COLORREF COLOUR_GRID = 0x808080;  // grey
constexpr COLORREF COLOUR_BLACK = 0x000000;
constexpr int GRID_PEN_WIDTH = 1;  // pixels

// The trace width the user chose with the focus buttons, as on the screen
// (not 1 plus one for each of the buttons 2 and 3, which gives 2 for focus 3).
int FocusWidth(HWND hDlg) {
    const bool focus2 = SendDlgItemMessage(hDlg, IDC_FOCUS2, BM_GETCHECK, 0, 0) != 0;
    const bool focus3 = SendDlgItemMessage(hDlg, IDC_FOCUS3, BM_GETCHECK, 0, 0) != 0;
    return focus3 ? 3 : focus2 ? 2 : 1;
}

}  // namespace

void DrawCopyPicture(HDC memoryDC, const RECT& rc, BOOL blackWhite, int traceWidth, int mode) {
    const HGDIOBJ previousBrush =
        SelectObject(memoryDC, GetStockObject(blackWhite ? WHITE_BRUSH : LTGRAY_BRUSH));
    PatBlt(memoryDC, 0, 0, rc.right, rc.bottom, PATCOPY);
    SelectObject(memoryDC, GetStockObject(blackWhite ? WHITE_BRUSH : BLACK_BRUSH));

    const HPEN penCh2 = CreatePen(PS_SOLID, traceWidth, blackWhite ? COLOUR_BLACK : COLOUR_CH2);
    const HPEN penCh1 = CreatePen(PS_SOLID, traceWidth, blackWhite ? COLOUR_BLACK : COLOUR_CH1);
    const HPEN penGrid = CreatePen(PS_SOLID, GRID_PEN_WIDTH, blackWhite ? COLOUR_BLACK : COLOUR_GRID);

    // Outlined with the memory DC's own one-pixel black pen: a black area in
    // colour, a white area framed in black for the black-and-white copy.
    Rectangle(memoryDC, 0, 0, rc.right, rc.bottom);
    DrawGrid(memoryDC, rc, penGrid);

    switch (mode) {
    case CHANNEL_MODE_CH1:
        DrawTrace(memoryDC, rc, penCh1, Ch1Samples);
        break;
    case CHANNEL_MODE_CH2:
        DrawTrace(memoryDC, rc, penCh2, Ch2Samples);
        break;
    case CHANNEL_MODE_BOTH:
        DrawTrace(memoryDC, rc, penCh2, Ch2Samples);
        DrawTrace(memoryDC, rc, penCh1, Ch1Samples);
        break;
    default:
        break;
    }

    SelectObject(memoryDC, previousBrush);
    DeleteObject(penCh2);
    DeleteObject(penCh1);
    DeleteObject(penGrid);
}

void CopyAsBitmap(HWND hDlg, BOOL blackWhite) {
    if (!OpenClipboard(hDlg)) {
        return;  // another program holds the clipboard; nothing is reported
    }
    const HWND panel = GetDlgItem(hDlg, IDC_PANEL);
    const HDC dc = GetDC(panel);
    const HDC memoryDC = CreateCompatibleDC(dc);
    RECT rc = {0, 0, 0, 0};
    GetClientRect(panel, &rc);  // the panel as it is now
    const HBITMAP bitmap = memoryDC ? CreateCompatibleBitmap(dc, rc.right, rc.bottom) : nullptr;

    if (bitmap) {
        EmptyClipboard();
        const HBITMAP previousBitmap = SelectObject(memoryDC, bitmap);
        const int mode = static_cast<int>(SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_GETCURSEL, 0, 0));
        DrawCopyPicture(memoryDC, rc, blackWhite, FocusWidth(hDlg), mode);
        // Out of the DC before the clipboard takes it: from here the
        // clipboard owns the bitmap and the program never deletes it.
        SelectObject(memoryDC, previousBitmap);
        SetClipboardData(CF_BITMAP, bitmap);
    }

    ReleaseDC(panel, dc);
    if (memoryDC) {
        DeleteDC(memoryDC);
    }
    CloseClipboard();
}
