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
