// A bitmap composed on its window's own pixels: on a surface DC that allows
// twins, a compatible bitmap of the surface's whole size draws where the
// surface is shown, and the BitBlt of all of it back is no copy. Every
// sequence of drawing calls must leave the surface and the bitmap as a
// surface without twins leaves them, or say that it left the surface
// spoilt (its caller then draws again).
#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

constexpr int SURFACE_W = 12;
constexpr int SURFACE_H = 8;
constexpr int STRIDE_PX = 16;  // a window's rows are longer than the area drawn on
constexpr uint32_t EARLIER = 0xFF336699u;  // what the surface showed before
constexpr COLORREF INK = RGB(0x12, 0x34, 0x56);
constexpr uint32_t INK_PIXEL = 0xFF123456u;
constexpr uint32_t BLACK_PIXEL = 0xFF000000u;

// The calls under test on a surface DC: they may keep one bitmap, which the
// test reads after the DC has gone and then deletes.
using PROGRAM = std::function<HBITMAP(HDC surface)>;

struct TWIN_CASE {
    const char* name;
    PROGRAM program;
    bool spoils;  // the twin drew on the surface and was not copied back whole
};

std::ostream& operator<<(std::ostream& out, const TWIN_CASE& c) { return out << c.name; }

// The off-screen bitmap made as the scope panel makes it, selected into a
// new memory DC.
struct OFFSCREEN {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP previous = nullptr;
    OFFSCREEN(HDC surface, int width, int height) {
        dc = CreateCompatibleDC(surface);
        bitmap = CreateCompatibleBitmap(surface, width, height);
        previous = SelectObject(dc, bitmap);
    }
    // The memory DC goes; the bitmap too unless kept.
    HBITMAP End(bool keep) {
        SelectObject(dc, previous);
        DeleteDC(dc);
        if (keep) return bitmap;
        DeleteObject(bitmap);
        return nullptr;
    }
};

// A picture: an ink rectangle filled black, and an ink line.
void DrawPicture(HDC dc, int width, int height) {
    const HGDIOBJ brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const HPEN pen = CreatePen(PS_SOLID, 1, INK);
    const HPEN previousPen = SelectObject(dc, pen);
    Rectangle(dc, 0, 0, width, height);
    const POINT line[] = {{1, 1}, {int16_t(width - 2), int16_t(height - 3)}};
    Polyline(dc, line, 2);
    SelectObject(dc, previousPen);
    SelectObject(dc, brush);
    DeleteObject(pen);
}

void Mark(HDC dc, int x, int y) {
    const HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    PatBlt(dc, x, y, 2, 2, PATCOPY);
    SelectObject(dc, brush);
}

const TWIN_CASE CASES[] = {
    {"the scope panel's way: drawn off-screen, copied whole, deleted",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         return o.End(false);
     },
     false},
    {"copied whole with nothing drawn: black",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         return o.End(false);
     },
     false},
    {"read before anything is drawn: black, and the surface keeps its picture",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         EXPECT_EQ(GetPixel(o.dc, 3, 3), RGB(0, 0, 0));
         return o.End(true);
     },
     false},
    {"the surface drawn on between: the whole copy covers it",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         Mark(s, 4, 4);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         return o.End(true);
     },
     false},
    {"drawn on again after the copy: the surface keeps the copy",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         Mark(o.dc, 2, 2);
         return o.End(true);
     },
     false},
    {"the surface drawn on after the copy: the bitmap keeps its picture",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         Mark(s, 6, 1);
         return o.End(true);
     },
     false},
    {"copied twice, the second time after more drawing",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         Mark(o.dc, 8, 5);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         return o.End(false);
     },
     false},
    {"copied in part only",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         BitBlt(s, 0, 0, SURFACE_W / 2, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         return o.End(true);
     },
     true},
    {"copied to another place",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         BitBlt(s, 2, 1, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         return o.End(true);
     },
     true},
    {"drawn and never copied, kept beyond the DC",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         return o.End(true);
     },
     true},
    {"drawn, never copied, deleted",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W, SURFACE_H);
         return o.End(false);
     },
     true},
    {"the surface copied into the bitmap, marked, copied back",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W, SURFACE_H);
         BitBlt(o.dc, 0, 0, SURFACE_W, SURFACE_H, s, 0, 0, SRCCOPY);
         Mark(o.dc, 5, 5);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         return o.End(true);
     },
     false},
    {"a bitmap of another size is no twin",
     [](HDC s) {
         OFFSCREEN o(s, SURFACE_W - 1, SURFACE_H);
         DrawPicture(o.dc, SURFACE_W - 1, SURFACE_H);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY);
         return o.End(true);
     },
     false},
    {"a second bitmap of the whole size beside the first",
     [](HDC s) {
         OFFSCREEN first(s, SURFACE_W, SURFACE_H);
         OFFSCREEN second(s, SURFACE_W, SURFACE_H);
         DrawPicture(second.dc, SURFACE_W, SURFACE_H);
         BitBlt(first.dc, 0, 0, SURFACE_W, SURFACE_H, second.dc, 0, 0, SRCCOPY);
         Mark(first.dc, 1, 5);
         BitBlt(s, 0, 0, SURFACE_W, SURFACE_H, first.dc, 0, 0, SRCCOPY);
         second.End(false);
         return first.End(true);
     },
     false},
};

// What a program leaves: the surface's rows (only the area drawn on), the
// kept bitmap's pixels, and whether the surface was left spoilt.
struct OUTCOME {
    std::vector<uint32_t> surface;
    std::vector<uint32_t> bitmap;
    bool spoilt = false;
};

OUTCOME RunProgram(const PROGRAM& program, bool twinsAllowed) {
    std::vector<uint32_t> pixels(size_t(STRIDE_PX) * SURFACE_H, EARLIER);
    const HDC surface = CreateSurfaceDC(PIXEL_PLANE{pixels.data(), STRIDE_PX, SURFACE_W, SURFACE_H}, twinsAllowed);
    OUTCOME outcome;
    const HBITMAP kept = program(surface);
    outcome.spoilt = SurfaceSpoilt(surface);
    DeleteSurfaceDC(surface);
    for (int y = 0; y < SURFACE_H; ++y) {
        outcome.surface.insert(outcome.surface.end(), pixels.begin() + y * STRIDE_PX,
                               pixels.begin() + y * STRIDE_PX + SURFACE_W);
    }
    EXPECT_EQ(pixels[STRIDE_PX - 1], EARLIER) << "drawn beyond the surface's width";
    PIXEL_PLANE plane;
    pixels.assign(pixels.size(), 0);  // the bitmap must not read the surface's pixels any more
    if (kept && BitmapPixels(kept, &plane)) {
        for (int y = 0; y < plane.heightPx; ++y) {
            outcome.bitmap.insert(outcome.bitmap.end(), plane.bits + y * plane.stridePx,
                                  plane.bits + y * plane.stridePx + plane.widthPx);
        }
    }
    if (kept) DeleteObject(kept);
    return outcome;
}

class TwinCase : public testing::TestWithParam<TWIN_CASE> {};

TEST_P(TwinCase, LeavesWhatOwnPixelsLeaveOrSaysSpoilt) {
    const int live = LiveGdiObjectCount();
    const OUTCOME general = RunProgram(GetParam().program, false);
    const OUTCOME twinned = RunProgram(GetParam().program, true);
    EXPECT_FALSE(general.spoilt) << "a surface without twins is never spoilt";
    EXPECT_EQ(twinned.spoilt, GetParam().spoils);
    if (!twinned.spoilt) {
        EXPECT_EQ(twinned.surface, general.surface) << "the surface's picture";
    }
    EXPECT_EQ(twinned.bitmap, general.bitmap) << "the kept bitmap's picture";
    EXPECT_EQ(LiveGdiObjectCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Programs, TwinCase, testing::ValuesIn(CASES));

TEST(TwinBitmap, IsComposedWhereTheSurfaceIsShown) {
    // Drawn off-screen, the surface's own pixels hold the picture before
    // any copy: checked inside the program, between drawing and BitBlt.
    std::vector<uint32_t> pixels(size_t(STRIDE_PX) * SURFACE_H, EARLIER);
    const HDC surface = CreateSurfaceDC(PIXEL_PLANE{pixels.data(), STRIDE_PX, SURFACE_W, SURFACE_H}, true);
    OFFSCREEN o(surface, SURFACE_W, SURFACE_H);
    DrawPicture(o.dc, SURFACE_W, SURFACE_H);
    EXPECT_EQ(pixels[0], INK_PIXEL) << "the outline, on the surface itself";
    EXPECT_EQ(pixels[size_t(STRIDE_PX) * 4 + 1], BLACK_PIXEL) << "the fill";
    EXPECT_EQ(pixels[size_t(STRIDE_PX) * 1 + 1], INK_PIXEL) << "the line's first point";
    const std::vector<uint32_t> drawn = pixels;
    EXPECT_TRUE(BitBlt(surface, 0, 0, SURFACE_W, SURFACE_H, o.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(pixels, drawn);
    o.End(false);
    EXPECT_FALSE(SurfaceSpoilt(surface));
    DeleteSurfaceDC(surface);
}

TEST(TwinBitmap, OnlyWhereTheSurfaceAllowsIt) {
    std::vector<uint32_t> pixels(size_t(STRIDE_PX) * SURFACE_H, EARLIER);
    const HDC surface = CreateSurfaceDC(PIXEL_PLANE{pixels.data(), STRIDE_PX, SURFACE_W, SURFACE_H});
    OFFSCREEN o(surface, SURFACE_W, SURFACE_H);
    DrawPicture(o.dc, SURFACE_W, SURFACE_H);
    EXPECT_EQ(pixels[0], EARLIER) << "a plain surface DC's bitmaps have pixels of their own";
    o.End(false);
    DeleteSurfaceDC(surface);
}

}  // namespace
