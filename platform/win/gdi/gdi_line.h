// Lines straight into 32-bit scanlines. One-pixel lines follow the original
// system's end-point rule (first point covered, last not); wide lines are its
// geometric lines with round ends and joins. Pure arithmetic on a pixel
// plane, so the drawing calls stay fast and exact to the pixel.
#pragma once

#include <cstdint>

#include "platform/win/wintypes.h"

struct PIXEL_PLANE {
    uint32_t* bits = nullptr;  // first pixel of row 0
    int stridePx = 0;          // pixels from one row to the next
    int widthPx = 0;
    int heightPx = 0;
};

// Fills [left, right) x [top, bottom) with pixel, clipped to the plane.
void FillPlaneArea(const PIXEL_PLANE& plane, int left, int top, int right, int bottom, uint32_t pixel);

// The line from (x0, y0) towards (x1, y1), last point excluded, clipped to
// the plane.
void DrawThinLine(const PIXEL_PLANE& plane, int x0, int y0, int x1, int y1, uint32_t pixel);

// Joins count points: every vertex is set once and the last one not at all.
void DrawThinPolyline(const PIXEL_PLANE& plane, const POINT* points, int count, uint32_t pixel);

// A wide line: every pixel whose centre lies closer than widthPx / 2 to the
// segment, so both ends are round and covered. An odd width is centred on
// the line; an even one has its extra row or column above or left of it.
void DrawWideLine(const PIXEL_PLANE& plane, int x0, int y0, int x1, int y1, int widthPx,
                  uint32_t pixel);

// Joins count points with wide lines; the round ends of neighbouring
// segments make the round joins.
void DrawWidePolyline(const PIXEL_PLANE& plane, const POINT* points, int count, int widthPx,
                      uint32_t pixel);
