// Geometry of the simulated scope screen: the 10 x 10 graticule, the mapping
// of sample index and raw value to device pixels, one channel drawn as a
// polyline, the traces of a channel mode, and the screen's colours. Draws on
// whatever device context it is given.
#pragma once

#include <cstdint>

#include "platform/win/wintypes.h"

constexpr int GRID_DIVISIONS = 10;  // in each direction

// The screen's colours, on the panel and on the colour copy.
constexpr COLORREF COLOUR_CH1 = 0x00FF00;   // green
constexpr COLORREF COLOUR_CH2 = 0x0000FF;   // red
constexpr COLORREF COLOUR_GRID = 0x808080;  // grey

double IntPart(double x);
double RoundHalfAway(double x);
void DrawLine(HDC dc, int x1, int y1, int x2, int y2);
void DrawGrid(HDC dc, const RECT& rect, HPEN pen);
int16_t MapX(double x, double lo, double hi, const RECT& rect);
int16_t MapY(double v, double lo, double hi, const RECT& rect);
void DrawTrace(HDC dc, const RECT& rect, HPEN pen, const uint16_t* samples);

// The traces of a channel mode (CHANNEL_MODE_*): channel 1 or channel 2
// alone, or both with channel 1 last, so that green lies over red where they
// cross. Nothing for any other mode (no channel chosen).
void DrawChannelTraces(HDC dc, const RECT& rect, int mode, HPEN penCh1, HPEN penCh2);
