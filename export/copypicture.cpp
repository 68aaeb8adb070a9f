// The picture of the "Kopieren als Bitmap" commands and of karvo-read's
// --png: the scope screen drawn afresh from the sample buffers, in the
// screen's colours or in black on white for printing. No measurement texts,
// no window: only GDI.
#include "export/copypicture.h"

#include "display/geometry.h"
#include "platform/win/winapi.h"

namespace {

constexpr COLORREF COLOUR_BLACK = 0x000000;
constexpr int GRID_PEN_WIDTH = 1;  // pixels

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

    DrawChannelTraces(memoryDC, rc, mode, penCh1, penCh2);

    SelectObject(memoryDC, previousBrush);
    DeleteObject(penCh2);
    DeleteObject(penCh1);
    DeleteObject(penGrid);
}
