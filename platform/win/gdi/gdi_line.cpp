// The line rasterisers behind Polyline. One-pixel lines: Bresenham's
// integer walk along the major axis, stopping one step short of the end
// point so that joined segments set each vertex once. Wide lines: the
// pixels within half the width of the segment, found row by row with exact
// integer distances.
#include "platform/win/gdi/gdi_line.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace {

// True when no pixel of the box spanned by the two points lies on the plane.
bool MissesPlane(const PIXEL_PLANE& plane, int x0, int y0, int x1, int y1) {
    return (x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= plane.widthPx && x1 >= plane.widthPx) ||
           (y0 >= plane.heightPx && y1 >= plane.heightPx);
}

// An unsigned 128-bit product as two halves: the squares that Covers
// compares pass 64 bits with 16-bit coordinates and wide pens, and 32-bit
// x86 has no integer type that wide.
struct WIDE_PRODUCT {
    uint64_t high;
    uint64_t low;

    bool operator<(const WIDE_PRODUCT& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};

// a * b exactly, from the four products of their 32-bit halves.
WIDE_PRODUCT MultiplyWide(uint64_t a, uint64_t b) {
    constexpr uint64_t HALF = 0xFFFFFFFF;  // the low 32 bits
    const uint64_t lowLow = (a & HALF) * (b & HALF);
    const uint64_t lowHigh = (a & HALF) * (b >> 32);
    const uint64_t highLow = (a >> 32) * (b & HALF);
    const uint64_t middle = (lowLow >> 32) + (lowHigh & HALF) + (highLow & HALF);  // at most 3 * HALF
    return {(a >> 32) * (b >> 32) + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & HALF)};
}

// A segment in doubled coordinates, so that the half-pixel shift of even
// widths stays integral, and the test whether a pixel centre lies inside
// the line it draws.
struct CAPSULE {
    int64_t ax, ay;      // first end, doubled
    int64_t vx, vy;      // second end minus first, doubled
    int64_t lengthSq;    // vx^2 + vy^2
    int64_t radiusSq;    // (doubled half width)^2 = width^2

    bool Covers(int x, int y) const {
        const int64_t wx = 2 * int64_t(x) - ax;
        const int64_t wy = 2 * int64_t(y) - ay;
        const int64_t along = wx * vx + wy * vy;
        if (along <= 0) {
            return wx * wx + wy * wy < radiusSq;  // beside the first end
        }
        if (along >= lengthSq) {
            const int64_t bx = wx - vx;
            const int64_t by = wy - vy;
            return bx * bx + by * by < radiusSq;  // beside the second end
        }
        // |wx * vy - wy * vx| fits 64 bits for 16-bit coordinates; its square
        // and the right-hand side may not.
        const int64_t across = wx * vy - wy * vx;
        const uint64_t acrossAbs = across < 0 ? 0 - uint64_t(across) : uint64_t(across);
        return MultiplyWide(acrossAbs, acrossAbs) < MultiplyWide(uint64_t(radiusSq), uint64_t(lengthSq));
    }
};

CAPSULE MakeCapsule(int x0, int y0, int x1, int y1, int widthPx) {
    const int64_t shift = widthPx % 2 == 0 ? 1 : 0;  // even widths: half a pixel up and left
    CAPSULE c;
    c.ax = 2 * int64_t(x0) - shift;
    c.ay = 2 * int64_t(y0) - shift;
    c.vx = 2 * (int64_t(x1) - x0);
    c.vy = 2 * (int64_t(y1) - y0);
    c.lengthSq = c.vx * c.vx + c.vy * c.vy;
    c.radiusSq = int64_t(widthPx) * widthPx;
    return c;
}

// Bresenham's walk from (x0, y0) by (dx, dy), the end point excluded, with
// both ends on the plane: no test of its edges. err / (2 * steps) is the
// minor axis' distance from the pixel centre; the minor coordinate moves
// once it passes one half.
inline void WalkOnPlane(const PIXEL_PLANE& plane, int x0, int y0, int dx, int dy, uint32_t pixel) {
    const std::ptrdiff_t stride = plane.stridePx;
    const int adx = std::abs(dx);
    const int ady = std::abs(dy);
    const std::ptrdiff_t stepX = dx < 0 ? -1 : 1;
    const std::ptrdiff_t stepY = dy < 0 ? -stride : stride;
    const bool xMajor = adx >= ady;
    const int steps = xMajor ? adx : ady;
    const int minor = xMajor ? ady : adx;
    const std::ptrdiff_t stepMajor = xMajor ? stepX : stepY;
    const std::ptrdiff_t stepMinor = xMajor ? stepY : stepX;
    uint32_t* at = plane.bits + std::ptrdiff_t(y0) * stride + x0;
    int err = 0;
    for (int i = 0; i < steps; ++i) {
        *at = pixel;
        err += 2 * minor;
        if (err > steps) {
            err -= 2 * steps;
            at += stepMinor;
        }
        at += stepMajor;
    }
}

}  // namespace

void FillPlaneArea(const PIXEL_PLANE& plane, int left, int top, int right, int bottom, uint32_t pixel) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, plane.widthPx);
    bottom = std::min(bottom, plane.heightPx);
    if (left >= right || top >= bottom) {
        return;
    }
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = plane.bits + std::ptrdiff_t(y) * plane.stridePx;
        std::fill(row + left, row + right, pixel);
    }
}

void DrawThinLine(const PIXEL_PLANE& plane, int x0, int y0, int x1, int y1, uint32_t pixel) {
    if (MissesPlane(plane, x0, y0, x1, y1)) {
        return;
    }
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int adx = std::abs(dx);
    const int ady = std::abs(dy);
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    const bool xMajor = adx >= ady;
    const int steps = xMajor ? adx : ady;  // pixels set: the end point is not one of them
    const int minor = xMajor ? ady : adx;

    // A line along a row or a column, as a grid has, in one run; a line
    // that lies on the plane end to end without a test per pixel.
    const bool inside = unsigned(x0) < unsigned(plane.widthPx) && unsigned(y0) < unsigned(plane.heightPx) &&
                        unsigned(x1) < unsigned(plane.widthPx) && unsigned(y1) < unsigned(plane.heightPx);
    if (minor == 0) {
        if (steps == 0) return;
        if (dy == 0 && unsigned(y0) < unsigned(plane.heightPx)) {
            // The steps from x0 towards x1, end excluded, clipped.
            const int from = std::max(dx < 0 ? x1 + 1 : x0, 0);
            const int to = std::min(dx < 0 ? x0 + 1 : x1, plane.widthPx);
            uint32_t* row = plane.bits + std::ptrdiff_t(y0) * plane.stridePx;
            if (from < to) std::fill(row + from, row + to, pixel);
            return;
        }
        if (dx == 0 && unsigned(x0) < unsigned(plane.widthPx)) {
            const int from = std::max(dy < 0 ? y1 + 1 : y0, 0);
            const int to = std::min(dy < 0 ? y0 + 1 : y1, plane.heightPx);
            uint32_t* at = plane.bits + std::ptrdiff_t(from) * plane.stridePx + x0;
            for (int y = from; y < to; ++y, at += plane.stridePx) *at = pixel;
            return;
        }
    }

    if (inside) {
        WalkOnPlane(plane, x0, y0, dx, dy, pixel);
        return;
    }
    // The same walk with a test of the edges at each pixel.
    int err = 0;
    int x = x0;
    int y = y0;
    for (int i = 0; i < steps; ++i) {
        if (unsigned(x) < unsigned(plane.widthPx) && unsigned(y) < unsigned(plane.heightPx)) {
            plane.bits[std::ptrdiff_t(y) * plane.stridePx + x] = pixel;
        }
        err += 2 * minor;
        if (err > steps) {
            err -= 2 * steps;
            if (xMajor) {
                y += sy;
            } else {
                x += sx;
            }
        }
        if (xMajor) {
            x += sx;
        } else {
            y += sy;
        }
    }
}

void DrawThinPolyline(const PIXEL_PLANE& plane, const POINT* points, int count, uint32_t pixel) {
    // A segment with both ends on the plane, as nearly all of a trace's
    // are, is the walk of DrawThinLine without a test of the edges and
    // without a call: traces have a thousand segments of a few pixels each.
    const unsigned width = unsigned(plane.widthPx);
    const unsigned height = unsigned(plane.heightPx);
    for (int i = 1; i < count; ++i) {
        const int x0 = points[i - 1].x;
        const int y0 = points[i - 1].y;
        const int x1 = points[i].x;
        const int y1 = points[i].y;
        if (unsigned(x0) >= width || unsigned(y0) >= height || unsigned(x1) >= width || unsigned(y1) >= height) {
            DrawThinLine(plane, x0, y0, x1, y1, pixel);
            continue;
        }
        const int dx = x1 - x0;
        const int dy = y1 - y0;
        if (dx < -1 || dx > 1) {
            WalkOnPlane(plane, x0, y0, dx, dy, pixel);
            continue;
        }
        // At most one column over, as a trace's segments are: a run down
        // the column, or the walk's two runs, the step over after pixel
        // ady / 2 (where 2 * (i + 1) first passes ady); for ady <= 1 one
        // pixel or none.
        const std::ptrdiff_t stride = plane.stridePx;
        const int ady = std::abs(dy);
        const std::ptrdiff_t stepY = dy < 0 ? -stride : stride;
        uint32_t* at = plane.bits + std::ptrdiff_t(y0) * stride + x0;
        if (ady <= 1) {
            if (dx != 0 || dy != 0) *at = pixel;
            continue;
        }
        const int first = dx == 0 ? ady : ady / 2 + 1;
        for (int k = 0; k < first; ++k, at += stepY) *at = pixel;
        at += dx;
        for (int k = first; k < ady; ++k, at += stepY) *at = pixel;
    }
}

void DrawWideLine(const PIXEL_PLANE& plane, int x0, int y0, int x1, int y1, int widthPx,
                  uint32_t pixel) {
    const int margin = widthPx / 2 + 1;  // more than half the width, shift included
    const int top = std::max(std::min(y0, y1) - margin, 0);
    const int bottom = std::min(std::max(y0, y1) + margin, plane.heightPx - 1);
    if (std::max(x0, x1) + margin < 0 || std::min(x0, x1) - margin >= plane.widthPx) {
        return;
    }
    const CAPSULE capsule = MakeCapsule(x0, y0, x1, y1, widthPx);
    const int lowX = std::min(x0, x1);
    const int highX = std::max(x0, x1);
    for (int y = top; y <= bottom; ++y) {
        // The covered pixels of a row are one run (the shape is convex). It
        // holds the point where the segment crosses the row, or, in rows
        // beyond the ends, the nearer end's column.
        int seed = x0;
        if (y0 != y1) {
            const int64_t crossing = x0 + (int64_t(y - y0) * (x1 - x0)) / (y1 - y0);
            seed = int(std::clamp<int64_t>(crossing, lowX, highX));
        }
        seed = std::clamp(seed, 0, plane.widthPx - 1);
        if (!capsule.Covers(seed, y)) {
            if (seed > 0 && capsule.Covers(seed - 1, y)) {
                --seed;
            } else if (seed + 1 < plane.widthPx && capsule.Covers(seed + 1, y)) {
                ++seed;
            } else {
                continue;
            }
        }
        int left = seed;
        while (left > 0 && capsule.Covers(left - 1, y)) {
            --left;
        }
        int right = seed;
        while (right + 1 < plane.widthPx && capsule.Covers(right + 1, y)) {
            ++right;
        }
        uint32_t* row = plane.bits + std::ptrdiff_t(y) * plane.stridePx;
        std::fill(row + left, row + right + 1, pixel);
    }
}

void DrawWidePolyline(const PIXEL_PLANE& plane, const POINT* points, int count, int widthPx,
                      uint32_t pixel) {
    for (int i = 1; i < count; ++i) {
        DrawWideLine(plane, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, widthPx,
                     pixel);
    }
}
