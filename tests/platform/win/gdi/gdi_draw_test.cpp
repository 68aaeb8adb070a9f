// Pixel tests of the drawing calls on a memory DC: Rectangle outline and
// fill, Polyline end points and widths, PatBlt, BitBlt and GetPixel, with
// the exact colours asked for and clipping at the bitmap's edges.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

// The pixel of a bitmap as the layer keeps it, 0xFFRRGGBB.
uint32_t PixelOfBitmap(HBITMAP bitmap, int x, int y) {
    // Reads the stored word directly, past GetPixel and its conversion. A failed lookup gives 0,
    // which no drawn pixel can equal because its top byte is 0xFF. x and y are not checked here
    // and must lie inside the bitmap.
    PIXEL_PLANE plane;
    return BitmapPixels(bitmap, &plane) ? plane.bits[y * plane.stridePx + x] : 0;
}

// GetPixel's answer outside the bitmap. Its top byte is set, so it can't equal a colour made by
// RGB().
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);
constexpr COLORREF LTGRAY = RGB(0xC0, 0xC0, 0xC0);
// It also differs from the grey canvas and the default black and white, so PixelsOf(INK) finds the
// pen's pixels alone. Swapped red and blue would show, as 0x563412 is not 0x123456.
constexpr COLORREF INK = RGB(0x12, 0x34, 0x56);  // every channel different

constexpr int CANVAS_W = 40;
constexpr int CANVAS_H = 30;

using PIXELS = std::set<std::pair<int, int>>;  // (x, y)

// A fresh memory DC with a CANVAS_W x CANVAS_H bitmap painted light grey,
// and nothing left behind at the end.
class CanvasTest : public testing::Test {
protected:
    // The count is taken before the DC exists, so the comparison in TearDown covers the DC and
    // bitmap made here as well as whatever a test creates.
    void SetUp() override {
        liveBefore = LiveGdiObjectCount();
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, CANVAS_W, CANVAS_H);
        ASSERT_NE(bitmap, nullptr);
        oldBitmap = SelectObject(dc, bitmap);
        Fill(LTGRAY_BRUSH);
    }
    void TearDown() override {
        // The bitmap has to leave the DC before it is deleted, since GDI does not let go of an
        // object that is still selected.
        SelectObject(dc, oldBitmap);
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_TRUE(DeleteDC(dc));
        // A test that forgets to delete a pen, brush or DC fails here, even if its pixels were
        // right.
        EXPECT_EQ(LiveGdiObjectCount(), liveBefore);
    }

    // Puts the previous brush back, so after SetUp the DC still holds the brush it was created
    // with; the default-brush check in RectangleCase depends on that. Tests also call this to wipe
    // the canvas between two drawings.
    void Fill(int stockBrush) {
        const HGDIOBJ old = SelectObject(dc, GetStockObject(stockBrush));
        PatBlt(dc, 0, 0, CANVAS_W, CANVAS_H, PATCOPY);
        SelectObject(dc, old);
    }

    // Scans only the canvas, so expected sets must be clipped to it too, as Area does. The match
    // is exact: a colour off by one in a channel is not found.
    PIXELS PixelsOf(COLORREF colour) const {
        PIXELS found;
        for (int y = 0; y < CANVAS_H; ++y) {
            for (int x = 0; x < CANVAS_W; ++x) {
                if (GetPixel(dc, x, y) == colour) {
                    found.insert({x, y});
                }
            }
        }
        return found;
    }

    // Draws the points with a pen of the width in INK; the pixels it set.
    PIXELS DrawWithPen(int widthPx, std::initializer_list<POINT> points) {
        // The result is every INK pixel on the canvas, including those of earlier calls, so a test
        // that draws twice calls Fill in between. The old pen goes back before the new one is
        // deleted, as GDI requires.
        const HPEN pen = CreatePen(PS_SOLID, widthPx, INK);
        const HPEN old = SelectObject(dc, pen);
        EXPECT_TRUE(Polyline(dc, points.begin(), int(points.size())));
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(pen));
        return PixelsOf(INK);
    }

    int liveBefore = 0;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP oldBitmap = nullptr;
};

// The pixels of [left, right) x [top, bottom) on the canvas.
PIXELS Area(int left, int top, int right, int bottom) {
    // Clipped to the canvas so that it compares equal to PixelsOf for shapes that hang over an
    // edge. Area(-3, -2, 5, 4) gives x 0 to 4 and y 0 to 3, 20 pixels. If right <= left or bottom
    // <= top, the set is empty.
    PIXELS area;
    for (int y = std::max(top, 0); y < std::min(bottom, CANVAS_H); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, CANVAS_W); ++x) {
            area.insert({x, y});
        }
    }
    return area;
}

// The first set is taken by value, so the caller's copy survives and can be used again. Pixels in
// taken but not in from are ignored.
PIXELS Without(PIXELS from, const PIXELS& taken) {
    for (const auto& p : taken) {
        from.erase(p);
    }
    return from;
}

// ---- Rectangle -------------------------------------------------------------------

struct RECT_CASE {
    int left, top, right, bottom;
};
// GoogleTest finds PrintTo by the argument's type and uses it to show the parameter in place of
// its raw bytes, so it must stay in the namespace of that type.
void PrintTo(const RECT_CASE& c, std::ostream* os) {
    *os << "(" << c.left << "," << c.top << "," << c.right << "," << c.bottom << ")";
}

class RectangleCase : public CanvasTest, public testing::WithParamInterface<RECT_CASE> {};

TEST_P(RectangleCase, DefaultPenOutlinesInsideAndWhiteBrushFills) {
    const RECT_CASE& c = GetParam();
    EXPECT_TRUE(Rectangle(dc, c.left, c.top, c.right, c.bottom));
    // The corners may come in either order, so they are sorted first: (10,8)-(2,3) expects the
    // same picture as (2,3)-(10,8).
    const int l = std::min(c.left, c.right);
    const int r = std::max(c.left, c.right);
    const int t = std::min(c.top, c.bottom);
    const int b = std::max(c.top, c.bottom);
    // Right and bottom are exclusive. For (2,3)-(10,8) the whole is 8 x 5 = 40 pixels and the
    // inside 6 x 3 = 18, leaving 22 for the outline. The inside is shrunk before clipping, so a
    // rectangle that hangs over the canvas has no outline along the canvas edge.
    const PIXELS whole = Area(l, t, r, b);
    const PIXELS inner = Area(l + 1, t + 1, r - 1, b - 1);
    EXPECT_EQ(PixelsOf(WHITE), inner) << "the new DC's white brush inside";
    EXPECT_EQ(PixelsOf(BLACK), Without(whole, inner)) << "the one-pixel black pen on the edge";
    EXPECT_EQ(PixelsOf(LTGRAY), Without(Area(0, 0, CANVAS_W, CANVAS_H), whole));
}

INSTANTIATE_TEST_SUITE_P(Rects, RectangleCase,
                         testing::Values(RECT_CASE{2, 3, 10, 8},               // inside
                                         RECT_CASE{0, 0, CANVAS_W, CANVAS_H},  // the panel case
                                         RECT_CASE{10, 8, 2, 3},               // corners swapped
                                         RECT_CASE{-3, -2, 5, 4},              // over the top left
                                         RECT_CASE{35, 25, 45, 35},            // over the bottom right
                                         RECT_CASE{4, 4, 6, 9}));              // two columns: all edge

TEST_F(CanvasTest, RectangleWithNullPenOrNullBrush) {
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 2, 2, 8, 6);
    EXPECT_EQ(PixelsOf(WHITE), Area(2, 2, 8, 6)) << "no outline: the brush fills it all";
    SelectObject(dc, oldPen);

    // Clears the white left by the first rectangle, which would otherwise fail the check that
    // nothing was filled.
    Fill(LTGRAY_BRUSH);
    const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 2, 2, 8, 6);
    EXPECT_EQ(PixelsOf(BLACK), Without(Area(2, 2, 8, 6), Area(3, 3, 7, 5)));
    EXPECT_TRUE(PixelsOf(WHITE).empty()) << "no fill";
    SelectObject(dc, oldBrush);
}

TEST_F(CanvasTest, RectangleWithBrushAndWidePen) {
    const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    const HPEN pen = CreatePen(PS_SOLID, 2, INK);
    const HBRUSH oldBrush = SelectObject(dc, brush);
    const HPEN oldPen = SelectObject(dc, pen);
    Rectangle(dc, 1, 1, 11, 9);
    // The two-pixel outline grows inwards only: columns 1, 2, 9 and 10 and rows 1, 2, 7 and 8 are
    // pen, and the 6 x 4 pixels between them are brush.
    EXPECT_EQ(PixelsOf(RGB(0, 0, 255)), Area(3, 3, 9, 7));
    EXPECT_EQ(PixelsOf(INK), Without(Area(1, 1, 11, 9), Area(3, 3, 9, 7)));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// ---- Polyline --------------------------------------------------------------------

struct SEGMENT {
    POINT from, to;
};
void PrintTo(const SEGMENT& s, std::ostream* os) {
    *os << "(" << s.from.x << "," << s.from.y << ")-(" << s.to.x << "," << s.to.y << ")";
}

class ThinLineCase : public CanvasTest, public testing::WithParamInterface<SEGMENT> {};

// One pixel per step of the longer axis, from the first point up to but not
// including the last, each within half a pixel of the ideal line.
TEST_P(ThinLineCase, CoversFirstPointNotLastAndStaysOnTheLine) {
    const POINT a = GetParam().from;
    const POINT b = GetParam().to;
    const PIXELS lit = DrawWithPen(1, {a, b});
    const int dx = b.x - a.x;
    const int dy = b.y - a.y;
    // The longer axis sets the pixel count: (1,2)-(30,9) spans 29 by 7, so 29 pixels.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    EXPECT_EQ(int(lit.size()), steps);
    EXPECT_EQ(lit.count({a.x, a.y}), 1u) << "first point covered";
    EXPECT_EQ(lit.count({b.x, b.y}), 0u) << "last point left out";
    for (const auto& [x, y] : lit) {
        // Divided by steps, the cross product is the distance from the ideal line along the
        // shorter axis, so the check allows half a pixel without any fractions. On (1,2)-(30,9),
        // pixel (3,2) gives 14 and 28 <= 29 passes, while (3,3) gives -15 and 30 fails. Exact ties
        // pass either way: on (4,1)-(9,27) at y = 14, columns 6 and 7 are equally near.
        const long cross = long(x - a.x) * dy - long(y - a.y) * dx;
        EXPECT_LE(2 * std::abs(cross), steps) << x << "," << y << " strays off the line";
    }
}

// Each line runs both ways because the omitted end depends on direction: (5,10) to (25,10) lights
// x 5 to 24, the reverse x 6 to 25.
INSTANTIATE_TEST_SUITE_P(
    AllDirections, ThinLineCase,
    testing::Values(SEGMENT{{5, 10}, {25, 10}}, SEGMENT{{25, 10}, {5, 10}},    // horizontal
                    SEGMENT{{7, 2}, {7, 20}}, SEGMENT{{7, 20}, {7, 2}},        // vertical
                    SEGMENT{{3, 3}, {13, 13}}, SEGMENT{{13, 13}, {3, 3}},      // diagonals
                    SEGMENT{{3, 13}, {13, 3}}, SEGMENT{{13, 3}, {3, 13}},
                    SEGMENT{{1, 2}, {30, 9}}, SEGMENT{{30, 9}, {1, 2}},        // shallow
                    SEGMENT{{4, 1}, {9, 27}}, SEGMENT{{9, 27}, {4, 1}},        // steep
                    SEGMENT{{20, 5}, {2, 11}}, SEGMENT{{2, 11}, {20, 5}}));

TEST_F(CanvasTest, PolylineSetsEveryVertexButTheLast) {
    // Each segment omits its own last point, but the next one starts there and sets it, so only
    // (4,8) stays unlit. The three runs hold 8, 6 and 6 pixels without overlap.
    const PIXELS lit = DrawWithPen(1, {{2, 2}, {10, 2}, {10, 8}, {4, 8}});
    PIXELS expected = Area(2, 2, 10, 3);        // (2,2) .. (9,2)
    PIXELS down = Area(10, 2, 11, 8);           // (10,2) .. (10,7)
    PIXELS back = Area(5, 8, 11, 9);            // (10,8) .. (5,8)
    expected.insert(down.begin(), down.end());
    expected.insert(back.begin(), back.end());
    EXPECT_EQ(lit, expected);
}

TEST_F(CanvasTest, ZeroLengthThinLineDrawsNothing) {
    // The only point is both first and last, and leaving out the last one wins.
    EXPECT_TRUE(DrawWithPen(1, {{5, 5}, {5, 5}}).empty());
}

TEST_F(CanvasTest, PolylineNeedsTwoPoints) {
    const POINT one[1] = {{1, 1}};
    EXPECT_FALSE(Polyline(dc, one, 1));
    EXPECT_FALSE(Polyline(dc, nullptr, 2));
}

struct WIDTH_CASE {
    int widthPx;
    std::set<int> across;  // rows of a horizontal line at y = 10, columns of a vertical one at x = 10
};
void PrintTo(const WIDTH_CASE& c, std::ostream* os) { *os << "width " << c.widthPx; }

class PenWidthCase : public CanvasTest, public testing::WithParamInterface<WIDTH_CASE> {};

// The rows a horizontal line covers in column 15, or the columns a vertical
// line covers in row 14.
std::set<int> Across(const PIXELS& lit, bool horizontal) {
    std::set<int> across;
    for (const auto& [x, y] : lit) {
        // Column 15 and row 14 cross the test lines well away from their ends, so rounded or
        // omitted ends can't affect the measured width.
        if (horizontal ? x == 15 : y == 14) {
            across.insert(horizontal ? y : x);
        }
    }
    return across;
}

TEST_P(PenWidthCase, LineCoversExactlyWidthRowsOrColumns) {
    EXPECT_EQ(Across(DrawWithPen(GetParam().widthPx, {{5, 10}, {25, 10}}), true), GetParam().across);
    Fill(LTGRAY_BRUSH);
    EXPECT_EQ(Across(DrawWithPen(GetParam().widthPx, {{10, 3}, {10, 25}}), false), GetParam().across);
}

TEST_P(PenWidthCase, WideLinesCoverBothEnds) {
    const PIXELS lit = DrawWithPen(GetParam().widthPx, {{5, 10}, {25, 10}});
    // Only the one-pixel pen leaves out the last point; from width 2 on, both ends are covered.
    const bool wide = GetParam().widthPx > 1;
    EXPECT_EQ(lit.count({5, 10}), 1u);
    EXPECT_EQ(lit.count({25, 10}), wide ? 1u : 0u);
}

// An even width can't be centred on the line, so width 2 takes its extra row or column on the side
// of the smaller coordinate: 9 and 10, not 10 and 11.
INSTANTIATE_TEST_SUITE_P(Widths, PenWidthCase,
                         testing::Values(WIDTH_CASE{1, {10}}, WIDTH_CASE{2, {9, 10}},
                                         WIDTH_CASE{3, {9, 10, 11}}));

TEST_F(CanvasTest, WidePenClosesCornersAndRoundsItsEnds) {
    // Width 3 around (5,5)-(15,5)-(15,15): every pixel centre closer than
    // 1.5 pixels to the path, no other.
    const PIXELS lit = DrawWithPen(3, {{5, 5}, {15, 5}, {15, 15}});
    // (16,4) is sqrt(2), about 1.41, from the corner (15,5) and so within 1.5; (17,3) is about
    // 2.83 away.
    EXPECT_EQ(lit.count({16, 4}), 1u) << "outer corner of the join";
    EXPECT_EQ(lit.count({17, 3}), 0u);
    EXPECT_EQ(lit.count({4, 4}), 1u) << "round end: sqrt(2) from (5,5)";
    EXPECT_EQ(lit.count({3, 5}), 0u) << "two pixels beyond the end";
    EXPECT_EQ(lit.count({14, 16}), 1u);
    EXPECT_EQ(lit.count({15, 17}), 0u);
    // The total, 69, rules out stray pixels that the single probes above would miss.
    EXPECT_EQ(lit.size(), size_t(3 * 13 + 3 * 13 - 9)) << "two 3 x 13 bands sharing a 3 x 3 corner";
}

TEST_F(CanvasTest, LinesFarOutsideAreClipped) {
    for (int width : {1, 2, 3}) {
        SCOPED_TRACE(width);
        // Without this, the row drawn by the previous width would satisfy the check below even if
        // the current pen drew nothing.
        Fill(LTGRAY_BRUSH);
        // The coordinates span the full signed 16-bit range. The closing diagonal is 65535 long on
        // both axes, and the product of those spans no longer fits a signed 32-bit integer. It
        // runs along x + y = -1, just past the canvas's top left corner.
        const PIXELS lit = DrawWithPen(width, {{-32768, 4}, {32767, 4}, {32767, -32768}, {-32768, 32767}});
        EXPECT_TRUE(lit.count({0, 4}) && lit.count({CANVAS_W - 1, 4})) << "the row crosses the canvas";
    }
    Fill(LTGRAY_BRUSH);
    EXPECT_TRUE(DrawWithPen(2, {{-100, -100}, {-50, -10}}).empty());
}

TEST_F(CanvasTest, NullPenDrawsNoLine) {
    const HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_PEN));
    const POINT line[2] = {{1, 1}, {20, 1}};
    // The call still reports success; drawing nothing is not an error.
    EXPECT_TRUE(Polyline(dc, line, 2));
    EXPECT_EQ(PixelsOf(LTGRAY).size(), size_t(CANVAS_W * CANVAS_H));
    SelectObject(dc, old);
}

TEST_F(CanvasTest, ColoursAreWrittenExactly) {
    DrawWithPen(1, {{0, 0}, {3, 0}});
    EXPECT_EQ(GetPixel(dc, 0, 0), INK);
    EXPECT_EQ(PixelOfBitmap(bitmap, 0, 0), 0xFF123456u) << "0x00BBGGRR becomes 0xFFRRGGBB";
    const HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    const HPEN old = SelectObject(dc, red);
    const POINT line[2] = {{0, 1}, {3, 1}};
    Polyline(dc, line, 2);
    // A COLORREF keeps red in its lowest byte, while the bitmap keeps it above green and blue,
    // hence two different words for the same pure red.
    EXPECT_EQ(GetPixel(dc, 1, 1), 0x0000FFu);
    EXPECT_EQ(PixelOfBitmap(bitmap, 1, 1), 0xFFFF0000u);
    SelectObject(dc, old);
    DeleteObject(red);
}

// ---- PatBlt, BitBlt, GetPixel ----------------------------------------------------

struct PATBLT_CASE {
    int x, y, width, height;
    int l, t, r, b;  // the area filled
};
void PrintTo(const PATBLT_CASE& c, std::ostream* os) {
    *os << "(" << c.x << "," << c.y << ") " << c.width << " x " << c.height;
}

class PatBltCase : public CanvasTest, public testing::WithParamInterface<PATBLT_CASE> {};

TEST_P(PatBltCase, FillsWithTheCurrentBrush) {
    const PATBLT_CASE& c = GetParam();
    const HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(PatBlt(dc, c.x, c.y, c.width, c.height, PATCOPY));
    EXPECT_EQ(PixelsOf(BLACK), Area(c.l, c.t, c.r, c.b));
    SelectObject(dc, old);
}

// A negative size extends left or up from the start point, which is itself excluded: x = 8 with
// width -5 fills columns 3 to 7, the same area as the first case. A start off the canvas loses the
// part outside, so -2 with width 4 leaves columns 0 and 1. Zero width succeeds and fills nothing.
INSTANTIATE_TEST_SUITE_P(Areas, PatBltCase,
                         testing::Values(PATBLT_CASE{3, 4, 5, 6, 3, 4, 8, 10},
                                         PATBLT_CASE{8, 10, -5, -6, 3, 4, 8, 10},
                                         PATBLT_CASE{-2, -3, 4, 5, 0, 0, 2, 2},
                                         PATBLT_CASE{36, 27, 10, 10, 36, 27, CANVAS_W, CANVAS_H},
                                         PATBLT_CASE{5, 5, 0, 4, 0, 0, 0, 0}));

TEST_F(CanvasTest, PatBltRefusesOtherRasterOperations) {
    // SRCCOPY needs a source, which PatBlt does not have. The call must fail and leave the canvas
    // as it was.
    EXPECT_FALSE(PatBlt(dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(PixelsOf(LTGRAY).size(), size_t(CANVAS_W * CANVAS_H));
}

struct BITBLT_CASE {
    int x, y, width, height, xSrc, ySrc;
};
void PrintTo(const BITBLT_CASE& c, std::ostream* os) {
    *os << "(" << c.x << "," << c.y << ") " << c.width << " x " << c.height << " from (" << c.xSrc
        << "," << c.ySrc << ")";
}

class BitBltCase : public CanvasTest, public testing::WithParamInterface<BITBLT_CASE> {};

// The source is a 10 x 8 bitmap whose pixel (x, y) has colour RGB(x, y, 7);
// every destination pixel either got its source pixel or kept the grey.
TEST_P(BitBltCase, CopiesPixelsClippedOnBothSides) {
    const BITBLT_CASE& c = GetParam();
    constexpr int SRC_W = 10;
    constexpr int SRC_H = 8;
    const HDC source = CreateCompatibleDC(dc);
    const HBITMAP sourceBitmap = CreateCompatibleBitmap(dc, SRC_W, SRC_H);
    const HBITMAP oldSource = SelectObject(source, sourceBitmap);
    PIXEL_PLANE image;
    ASSERT_TRUE(BitmapPixels(sourceBitmap, &image));
    for (int y = 0; y < SRC_H; ++y) {
        for (int x = 0; x < SRC_W; ++x) {
            // The colour records the pixel's own position, x in red and y in green, so a copy from
            // the wrong place shows up. Writing to the plane directly keeps the source independent
            // of the drawing calls under test.
            image.bits[y * image.stridePx + x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 7u;
        }
    }

    EXPECT_TRUE(BitBlt(dc, c.x, c.y, c.width, c.height, source, c.xSrc, c.ySrc, SRCCOPY));
    for (int y = 0; y < CANVAS_H; ++y) {
        for (int x = 0; x < CANVAS_W; ++x) {
            // Works back from a destination pixel to its source. With x = 2 and xSrc = -3, column
            // 2 maps to source column -3 and is left alone, and column 5 is the first to receive
            // one, column 0.
            const int sx = x - c.x + c.xSrc;
            const int sy = y - c.y + c.ySrc;
            // A pixel changes only if it lies in the destination rectangle and its source exists.
            // Where the source runs out, the grey must remain instead of being filled with some
            // other colour.
            const bool copied = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height &&
                                sx >= 0 && sx < SRC_W && sy >= 0 && sy < SRC_H;
            ASSERT_EQ(GetPixel(dc, x, y), copied ? RGB(BYTE(sx), BYTE(sy), 7) : LTGRAY)
                << x << "," << y;
        }
    }
    SelectObject(source, oldSource);
    DeleteObject(sourceBitmap);
    DeleteDC(source);
}

INSTANTIATE_TEST_SUITE_P(Copies, BitBltCase,
                         testing::Values(BITBLT_CASE{0, 0, 10, 8, 0, 0},     // whole source
                                         BITBLT_CASE{5, 6, 4, 3, 2, 1},      // a part, moved
                                         BITBLT_CASE{3, 3, 20, 20, 0, 0},    // wider than the source
                                         BITBLT_CASE{2, 2, 6, 6, -3, -2},    // source over its top left
                                         BITBLT_CASE{-4, -3, 10, 8, 0, 0},   // dest over its top left
                                         BITBLT_CASE{35, 26, 10, 8, 0, 0},   // dest over its bottom right
                                         BITBLT_CASE{0, 0, 10, 8, 20, 20},   // source entirely outside
                                         BITBLT_CASE{1, 1, 0, 5, 0, 0}));    // nothing

struct SHIFT {
    int dx, dy;
};
void PrintTo(const SHIFT& s, std::ostream* os) { *os << "by (" << s.dx << "," << s.dy << ")"; }

class BitBltOntoItself : public CanvasTest, public testing::WithParamInterface<SHIFT> {};

// The whole canvas copied onto itself, moved by (dx, dy): an L shape away
// from the edges lands moved, whichever way the rows and columns overlap.
TEST_P(BitBltOntoItself, MovesThePictureWithoutSmearing) {
    const auto [dx, dy] = GetParam();
    // The L is farther from each edge than the largest shift. The strip that the copy does not
    // overwrite therefore holds no INK, and the old picture has to vanish completely.
    const PIXELS before = DrawWithPen(1, {{10, 8}, {10, 16}, {20, 16}});
    // The size shrinks by the shift so that both rectangles fit the canvas. For (2,-1), 38 x 29
    // pixels go from (0,1) to (2,0), and the pixel at (10,8) lands on (12,7).
    EXPECT_TRUE(BitBlt(dc, std::max(dx, 0), std::max(dy, 0), CANVAS_W - std::abs(dx),
                       CANVAS_H - std::abs(dy), dc, std::max(-dx, 0), std::max(-dy, 0), SRCCOPY));
    PIXELS moved;
    for (const auto& [x, y] : before) {
        moved.insert({x + dx, y + dy});
    }
    EXPECT_EQ(PixelsOf(INK), moved);
}

// The overlap calls for a different copying order depending on the signs: moving right or down, a
// plain forward copy would overwrite source pixels before reading them.
INSTANTIATE_TEST_SUITE_P(Shifts, BitBltOntoItself,
                         testing::Values(SHIFT{1, 1}, SHIFT{-1, -1}, SHIFT{3, 0}, SHIFT{-3, 0},
                                         SHIFT{0, 2}, SHIFT{0, -2}, SHIFT{2, -1}));

TEST_F(CanvasTest, BitBltRefusesOtherRasterOperations) {
    DrawWithPen(1, {{0, 0}, {5, 0}});
    EXPECT_FALSE(BitBlt(dc, 0, 1, 4, 1, dc, 0, 0, PATCOPY));
    // Row 0 is INK at this column, so a copy carried out despite the refusal would have changed
    // this pixel.
    EXPECT_EQ(GetPixel(dc, 0, 1), LTGRAY);
}

TEST_F(CanvasTest, GetPixelOutsideIsInvalid) {
    // One step beyond each edge, then a far corner. With an unchecked index, (CANVAS_W, 0) could
    // read a pixel of the next row. The first element names std::pair, which gives the bare braces
    // their type.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {CANVAS_W, 0}, {0, CANVAS_H}, {-32768, 32767}}) {
        EXPECT_EQ(GetPixel(dc, x, y), CLR_INVALID) << x << "," << y;
    }
    // The last column and row still count as inside, so the limits are exclusive.
    EXPECT_EQ(GetPixel(dc, CANVAS_W - 1, CANVAS_H - 1), LTGRAY);
}

}  // namespace
