// Geometry of the simulated scope screen: the 10 x 10 graticule, the mapping
// of sample index and raw value to device pixels, and one channel drawn as a
// polyline. Draws on whatever device context it is given.
#pragma once

#include <cstdint>

#include "platform/win/wintypes.h"

constexpr int GRID_DIVISIONS = 10;  // in each direction

double IntPart(double x);
double RoundHalfAway(double x);
void DrawLine(HDC dc, int x1, int y1, int x2, int y2);
void DrawGrid(HDC dc, const RECT& rect, HPEN pen);
int16_t MapX(double x, double lo, double hi, const RECT& rect);
int16_t MapY(double v, double lo, double hi, const RECT& rect);
void DrawTrace(HDC dc, const RECT& rect, HPEN pen, const uint16_t* samples);
