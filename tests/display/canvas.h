// An off-screen drawing surface for the tests: a memory DC with a bitmap of
// its own, filled black, and the pixel scans the geometry checks use.
#pragma once

#include <vector>

#include "platform/win/wintypes.h"

// Colours of the panel and the copies as the pixels read back give them.
constexpr COLORREF PIXEL_BLACK = 0x000000;
constexpr COLORREF PIXEL_WHITE = 0xFFFFFF;
constexpr COLORREF PIXEL_GREEN = 0x00FF00;  // channel 1
constexpr COLORREF PIXEL_RED = 0x0000FF;    // channel 2
constexpr COLORREF PIXEL_GREY = 0x808080;   // graticule

// The main dialog's scope panel at 96 dpi: 356 x 212 dialog units at 6/4
// and 13/8 pixels per unit (344.5 truncated).
constexpr int PANEL_WIDTH_PX = 534;
constexpr int PANEL_HEIGHT_PX = 344;

// Rows of flat traces on that panel, 344 - round(raw / 255 x 344):
constexpr int ROW_OF_RAW_50 = 277;   // 67.45 rounds to 67
constexpr int ROW_OF_RAW_127 = 173;  // 171.33 rounds to 171: the centre line
constexpr int ROW_OF_RAW_150 = 142;  // 202.35 rounds to 202, four rows below a grid line (138)
constexpr int ROW_OF_RAW_200 = 74;   // 269.80 rounds to 270
constexpr int ROW_OF_RAW_255 = 0;    // 344: the top row

struct TEST_CANVAS {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    int width = 0;
    int height = 0;
};

bool MakeCanvas(TEST_CANVAS* canvas, int width, int height);
void FreeCanvas(TEST_CANVAS* canvas);
void FillCanvas(const TEST_CANVAS& canvas, int stockBrush);

// Columns of row y, and rows of column x, whose pixel has the colour.
std::vector<int> ColumnsOfColour(const TEST_CANVAS& canvas, int y, COLORREF colour);
std::vector<int> RowsOfColour(const TEST_CANVAS& canvas, int x, COLORREF colour);
