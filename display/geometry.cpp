// The graticule and the traces of the scope screen. Rectangle arithmetic is
// 16-bit integer arithmetic and every result is truncated toward zero into a
// 16-bit coordinate, in a fixed order, because the pixel a sample lands on
// depends on it (width 100, sample 145 goes to x = 14, not 15).
#include "display/geometry.h"

#include <cmath>

#include "platform/win/winapi.h"
#include "signal/samples.h"

namespace {

constexpr float GRID_DIVISIONS_F = 10.0f;  // single-precision constant, exact
constexpr float HALF_F = 0.5f;             // single-precision constant, exact
constexpr int16_t TRACE_SPAN = 100;        // abscissa units across the panel
constexpr double TRACE_SPAN_DIVISOR = 1.024;  // samples 0..1000 span the panel
constexpr double RAW_MAX = 255.0;          // raw value at the top edge
constexpr int TRACE_POINTS_DRAWN = 1023;   // the last sample is not joined

// Truncation toward zero into a signed 16-bit value. Values beyond 16 bits
// keep their low word (they wrap modulo 2^16); NaN and values beyond 32 bits
// give -32768 instead of undefined behaviour.
int16_t TruncToInt16(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) {
        return INT16_MIN;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(
        static_cast<int32_t>(x))));
}

// Sum and difference of two 16-bit fields, wrapped to 16 bits: a coordinate
// is a 16-bit value at every step, not only at the end.
int16_t Sub16(int16_t a, int16_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}
int16_t Add16(int16_t a, int16_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(a + b));
}

}  // namespace

double IntPart(double x) {
    return std::trunc(x);
}

double RoundHalfAway(double x) {
    if (x < 0) {
        return IntPart(x - HALF_F);
    }
    return IntPart(x + HALF_F);
}

void DrawLine(HDC dc, int x1, int y1, int x2, int y2) {
    const POINT points[2] = {
        {static_cast<int16_t>(x1), static_cast<int16_t>(y1)},
        {static_cast<int16_t>(x2), static_cast<int16_t>(y2)},
    };
    Polyline(dc, points, 2);
}

void DrawGrid(HDC dc, const RECT& rect, HPEN pen) {
    // One tenth of (size + 1): ten lines from the left and top edges for any
    // size of at least 10; the positions are summed step by step.
    const double sx = Add16(Sub16(rect.right, rect.left), 1) / static_cast<double>(GRID_DIVISIONS_F);
    const double sy = Add16(Sub16(rect.bottom, rect.top), 1) / static_cast<double>(GRID_DIVISIONS_F);
    const HPEN previous = SelectObject(dc, pen);

    for (double x = rect.left; rect.right > x; x = x + sx) {
        DrawLine(dc, TruncToInt16(x), rect.top, TruncToInt16(x), rect.bottom);
    }
    for (double y = rect.top; rect.bottom > y; y = y + sy) {
        DrawLine(dc, rect.left, TruncToInt16(y), rect.right, TruncToInt16(y));
    }
    // The right and bottom edges lie outside the stepped lines; close them.
    DrawLine(dc, Sub16(rect.right, 1), rect.top, Sub16(rect.right, 1), rect.bottom);
    DrawLine(dc, rect.left, Sub16(rect.bottom, 1), rect.right, Sub16(rect.bottom, 1));

    SelectObject(dc, previous);
}

int16_t MapX(double x, double lo, double hi, const RECT& rect) {
    const double t = ((x - lo) / (hi - lo)) * Sub16(rect.right, rect.left);
    return TruncToInt16(RoundHalfAway(t) + rect.left);
}

int16_t MapY(double v, double lo, double hi, const RECT& rect) {
    const int16_t h = Sub16(rect.bottom, rect.top);
    const double t = ((v - lo) / (hi - lo)) * h;
    return TruncToInt16(Add16(rect.top, h) - RoundHalfAway(t));
}

namespace {

constexpr int RAW_VALUES = 256;  // raw values an 8-bit sample can take

// The results of MapX for every sample's abscissa and of MapY for every
// 8-bit raw value on one rectangle, made again when the rectangle changes.
// The same figures, without two divisions per sample every frame: AutoScan
// plots the same rectangle 100 times a second.
struct TRACE_MAP {
    bool made = false;
    RECT rect{};
    int16_t x[SAMPLE_COUNT];
    int16_t y[RAW_VALUES];
};

const TRACE_MAP& TraceMap(const RECT& rect) {
    static TRACE_MAP map;
    if (map.made && map.rect.left == rect.left && map.rect.top == rect.top && map.rect.right == rect.right &&
        map.rect.bottom == rect.bottom) {
        return map;
    }
    const int16_t n = TRACE_SPAN;
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        const double x = (i / 1024.0) * n;
        map.x[i] = MapX(x, 0.0, n / TRACE_SPAN_DIVISOR, rect);
    }
    for (int raw = 0; raw < RAW_VALUES; ++raw) {
        map.y[raw] = MapY(static_cast<double>(raw), 0.0, RAW_MAX, rect);
    }
    map.rect = rect;
    map.made = true;
    return map;
}

}  // namespace

void DrawTrace(HDC dc, const RECT& rect, HPEN pen, const uint16_t* samples) {
    const TRACE_MAP& map = TraceMap(rect);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        TracePoints[i].x = map.x[i];
        // A buffer that holds more than a byte per sample is mapped as
        // it is.
        TracePoints[i].y = samples[i] < RAW_VALUES ? map.y[samples[i]]
                                                    : MapY(static_cast<double>(samples[i]), 0.0, RAW_MAX, rect);
    }
    const HPEN previous = SelectObject(dc, pen);
    Polyline(dc, TracePoints, TRACE_POINTS_DRAWN);
    SelectObject(dc, previous);
}

void DrawChannelTraces(HDC dc, const RECT& rect, int mode, HPEN penCh1, HPEN penCh2) {
    switch (mode) {
    case CHANNEL_MODE_CH1:
        DrawTrace(dc, rect, penCh1, Ch1Samples);
        break;
    case CHANNEL_MODE_CH2:
        DrawTrace(dc, rect, penCh2, Ch2Samples);
        break;
    case CHANNEL_MODE_BOTH:
        DrawTrace(dc, rect, penCh2, Ch2Samples);
        DrawTrace(dc, rect, penCh1, Ch1Samples);
        break;
    default:
        break;
    }
}
