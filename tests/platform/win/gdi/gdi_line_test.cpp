// The line rasterisers on a bare pixel plane, checked over every pair of
// end points of a small grid: one-pixel lines against Bresenham's
// properties, wide lines against the distance of each pixel centre from the
// segment.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/gdi/gdi_line.h"

namespace {

constexpr uint32_t OFF = 0;
constexpr uint32_t ON = 0xFFFFFFFF;

struct TEST_PLANE {
    TEST_PLANE(int width, int height, int stride)
        : pixels(size_t(stride) * height, OFF) {
        plane.bits = pixels.data();
        plane.stridePx = stride;
        plane.widthPx = width;
        plane.heightPx = height;
    }
    bool On(int x, int y) const { return pixels[size_t(y) * plane.stridePx + x] == ON; }
    int Count() const {
        int n = 0;
        for (int y = 0; y < plane.heightPx; ++y) {
            for (int x = 0; x < plane.widthPx; ++x) {
                n += On(x, y) ? 1 : 0;
            }
        }
        return n;
    }
    std::vector<uint32_t> pixels;
    PIXEL_PLANE plane;
};

TEST(ThinLine, EveryPairOfPointsFollowsTheEndPointRule) {
    constexpr int SIDE = 12;
    for (int x0 = 0; x0 < SIDE; ++x0) {
        for (int y0 = 0; y0 < SIDE; ++y0) {
            for (int x1 = 0; x1 < SIDE; ++x1) {
                for (int y1 = 0; y1 < SIDE; ++y1) {
                    TEST_PLANE t(SIDE, SIDE, SIDE);
                    DrawThinLine(t.plane, x0, y0, x1, y1, ON);
                    const int dx = x1 - x0;
                    const int dy = y1 - y0;
                    const int steps = std::max(std::abs(dx), std::abs(dy));
                    SCOPED_TRACE(testing::Message() << "(" << x0 << "," << y0 << ")-(" << x1 << ","
                                                    << y1 << ")");
                    ASSERT_EQ(t.Count(), steps);
                    if (steps == 0) {
                        continue;
                    }
                    ASSERT_TRUE(t.On(x0, y0));
                    ASSERT_FALSE(t.On(x1, y1));
                    // One pixel per step of the longer axis, each within half a
                    // pixel of the line across it.
                    const bool xMajor = std::abs(dx) >= std::abs(dy);
                    for (int i = 0; i < steps; ++i) {
                        const int major = (xMajor ? x0 : y0) + i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
                        int hits = 0;
                        for (int minor = 0; minor < SIDE; ++minor) {
                            const int x = xMajor ? major : minor;
                            const int y = xMajor ? minor : major;
                            if (t.On(x, y)) {
                                ++hits;
                                const long cross = long(x - x0) * dy - long(y - y0) * dx;
                                ASSERT_LE(2 * std::abs(cross), steps) << x << "," << y;
                            }
                        }
                        ASSERT_EQ(hits, 1) << "step " << i;
                    }
                }
            }
        }
    }
}

TEST(ThinLine, StaysInsideThePlaneAndItsRows) {
    // Stride wider than the plane: the pixels past the right edge must stay
    // untouched.
    TEST_PLANE t(8, 6, 11);
    DrawThinLine(t.plane, -20, 3, 40, 3, ON);
    DrawThinLine(t.plane, 3, -32768, 3, 32767, ON);
    DrawThinLine(t.plane, -32768, -32768, 32767, 32767, ON);
    for (int y = 0; y < 6; ++y) {
        for (int x = 8; x < 11; ++x) {
            EXPECT_FALSE(t.On(x, y)) << x << "," << y;
        }
    }
    for (int x = 0; x < 8; ++x) {
        EXPECT_TRUE(t.On(x, 3)) << x;
    }
    for (int y = 0; y < 6; ++y) {
        EXPECT_TRUE(t.On(3, y)) << y;
        EXPECT_TRUE(t.On(y, y)) << y;
    }
}

// A polyline sets exactly the pixels of its segments drawn one by one,
// whether all of its points lie on the plane (a trace's, drawn without a
// test of the edges) or some lie off it, with steep, flat, repeated and
// backward points among them.
TEST(ThinLine, PolylineIsItsSegments) {
    constexpr int W = 37;
    constexpr int H = 23;
    const struct {
        const char* name;
        int low;   // coordinates drawn from [low, side + high)
        int high;
        bool trace;      // points one column apart at most, a few rows apart, as a trace's
        bool rightward;  // ... each in the column of the last one or the next to the right
    } shapes[] = {{"on the plane", 0, 0, false, false},
                  {"over its edges", -9, 9, false, false},
                  {"a trace", 0, 0, true, false},
                  {"a trace left to right", 0, 0, true, true}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (unsigned seed = 1; seed <= 40; ++seed) {
            std::srand(seed);
            std::vector<POINT> points;
            for (int i = 0; i < 60; ++i) {
                if (shape.trace && !points.empty()) {
                    const POINT& last = points.back();
                    const int step = shape.rightward ? std::rand() % 2 : std::rand() % 3 - 1;
                    points.push_back(POINT{int16_t(std::clamp(last.x + step, 0, W - 1)),
                                           int16_t(std::clamp(last.y + std::rand() % 15 - 7, 0, H - 1))});
                    continue;
                }
                points.push_back(POINT{int16_t(shape.low + std::rand() % (W + shape.high - shape.low)),
                                       int16_t(shape.low + std::rand() % (H + shape.high - shape.low))});
                if (i % 7 == 3) points.push_back(points.back());  // a segment of no length
            }
            TEST_PLANE whole(W, H, W + 3);
            TEST_PLANE parts(W, H, W + 3);
            DrawThinPolyline(whole.plane, points.data(), int(points.size()), ON);
            for (size_t i = 1; i < points.size(); ++i) {
                DrawThinLine(parts.plane, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, ON);
            }
            ASSERT_EQ(whole.pixels, parts.pixels) << "seed " << seed;
        }
    }
}

// Squared distance from (px, py) to the segment, in double precision.
double DistanceSq(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax;
    const double vy = by - ay;
    const double len = vx * vx + vy * vy;
    double t = len > 0 ? ((px - ax) * vx + (py - ay) * vy) / len : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = ax + t * vx - px;
    const double cy = ay + t * vy - py;
    return cx * cx + cy * cy;
}

class WideLine : public testing::TestWithParam<int> {};

// Every pixel centre closer than half the width to the segment is set, no
// other; an even width's segment sits half a pixel up and left. Pixels
// lying just on the boundary are not judged.
TEST_P(WideLine, CoversExactlyThePixelsWithinHalfTheWidth) {
    const int widthPx = GetParam();
    constexpr int W = 14;
    constexpr int H = 11;
    const int ends[] = {-4, 0, 3, 6, 10, 17};
    const double shift = widthPx % 2 == 0 ? 0.5 : 0.0;
    const double radiusSq = widthPx * widthPx / 4.0;
    for (int x0 : ends) {
        for (int y0 : ends) {
            for (int x1 : ends) {
                for (int y1 : ends) {
                    TEST_PLANE t(W, H, W + 2);
                    DrawWideLine(t.plane, x0, y0, x1, y1, widthPx, ON);
                    SCOPED_TRACE(testing::Message() << "(" << x0 << "," << y0 << ")-(" << x1 << ","
                                                    << y1 << ")");
                    for (int y = 0; y < H; ++y) {
                        for (int x = 0; x < W; ++x) {
                            const double d = DistanceSq(x, y, x0 - shift, y0 - shift, x1 - shift,
                                                        y1 - shift);
                            if (std::abs(d - radiusSq) < 1e-9) {
                                continue;
                            }
                            ASSERT_EQ(t.On(x, y), d < radiusSq) << x << "," << y;
                        }
                        ASSERT_FALSE(t.On(W, y) || t.On(W + 1, y)) << "past the right edge";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, WideLine, testing::Values(2, 3, 4, 5));

// Ends at the limits of 16-bit coordinates and pens some thousands of
// pixels wide, past a small plane: the squares compared then pass 64 bits,
// and the pixels set are still those within half the width.
TEST(WideLine, FarEndsAndWidePensCoverThePixelsWithinHalfTheWidth) {
    struct CASE {
        int x0, y0, x1, y1, widthPx;
    };
    const CASE cases[] = {
        {-32768, -32768, 32767, 32767, 3},     // the long diagonal through the plane
        {-32768, 32767, 32767, -32768, 4},
        {0, 32767, 32767, 0, 3},               // thin and far: the plane's pixels lie beside it
        {-32768, 20000, 32767, 20000, 39990},  // far below: only its edge reaches the plane
        {-32768, -32768, 32767, 32767, 20001},  // covers the whole plane
        {-32768, -20003, 32767, 20011, 32767},
        {30000, -32768, 30001, 32767, 59990},  // steep, far to the right
        {-32768, 3, -32000, 32767, 32766},
    };
    constexpr int W = 14;
    constexpr int H = 11;
    for (const CASE& c : cases) {
        TEST_PLANE t(W, H, W);
        DrawWideLine(t.plane, c.x0, c.y0, c.x1, c.y1, c.widthPx, ON);
        const double shift = c.widthPx % 2 == 0 ? 0.5 : 0.0;
        const double radiusSq = double(c.widthPx) * c.widthPx / 4.0;
        int judged = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const double d = DistanceSq(x, y, c.x0 - shift, c.y0 - shift, c.x1 - shift, c.y1 - shift);
                if (std::abs(d - radiusSq) < 1e-3 * radiusSq / (1 << 20)) {
                    continue;
                }
                ++judged;
                ASSERT_EQ(t.On(x, y), d < radiusSq) << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << ","
                                                    << c.y1 << ") width " << c.widthPx << " at " << x << ","
                                                    << y;
            }
        }
        EXPECT_GT(judged, W * H / 2);
    }
}

}  // namespace
