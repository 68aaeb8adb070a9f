// Recorded pictures held against the same drawing on a plane without a
// record, picture after picture: every pixel must come out the same, and
// every pixel that changed from one picture to the next must lie in the
// damage. The pictures are the scope panel's (a black screen, a grid and
// traces, composed in a bitmap that draws on the plane itself), with the
// turns that make a record take another way: an unchanged picture, a read
// in the middle, another background, a first fill that does not cover the
// plane, a copy into the plane, drawing outside a picture, wide pens.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/gdi/gdi_enlarge.h"
#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/winapi.h"

namespace {

constexpr int W = 83;  // not a whole number of groups
constexpr int H = 41;

enum TURN { PLAIN, READ_MIDWAY, OTHER_BACKGROUND, PARTIAL_FIRST_FILL, COPY_INTO, DRAWN_OUTSIDE, WIDE_TRACE };

struct FRAME {
    unsigned seed;  // the traces; the same seed draws the same picture
    TURN turn;
};

struct PLANE {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(W) * H, 0xFF123456u);
    PIXEL_PLANE Plane() { return PIXEL_PLANE{pixels.data(), W, W, H}; }
};

// One picture on hdc, as the panel draws one; GetPixel's answer midway is
// left in *midway.
void DrawFrame(HDC hdc, const FRAME& frame, COLORREF* midway) {
    const HDC memory = CreateCompatibleDC(hdc);
    const HBITMAP bitmap = CreateCompatibleBitmap(hdc, W, H);
    const HBITMAP previousBitmap = SelectObject(memory, bitmap);
    const HBRUSH background = CreateSolidBrush(frame.turn == OTHER_BACKGROUND ? RGB(0, 0, 0x40) : RGB(0, 0, 0));
    const HPEN grid = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    const HPEN trace = CreatePen(PS_SOLID, frame.turn == WIDE_TRACE ? 3 : 1, RGB(0, 0xFF, 0));
    const HBRUSH previousBrush = SelectObject(memory, background);
    if (frame.turn == PARTIAL_FIRST_FILL) {
        Rectangle(memory, 5, 5, W, H);
    } else {
        Rectangle(memory, 0, 0, W, H);
    }
    const HPEN previousPen = SelectObject(memory, grid);
    for (int x = 0; x < W; x += 10) {
        const POINT line[] = {{int16_t(x), 0}, {int16_t(x), H}};
        Polyline(memory, line, 2);
    }
    for (int y = 0; y < H; y += 8) {
        const POINT line[] = {{0, int16_t(y)}, {W, int16_t(y)}};
        Polyline(memory, line, 2);
    }
    if (frame.turn == READ_MIDWAY) *midway = GetPixel(memory, 3, 4);
    if (frame.turn == COPY_INTO) {
        const HDC other = CreateCompatibleDC(hdc);
        const HBITMAP patch = CreateCompatibleBitmap(hdc, 7, 5);
        const HBITMAP previous = SelectObject(other, patch);
        BitBlt(memory, 30, 20, 7, 5, other, 0, 0, SRCCOPY);  // a black patch
        SelectObject(other, previous);
        DeleteDC(other);
        DeleteObject(patch);
    }
    SelectObject(memory, trace);
    // Every third trace crosses the whole plane and over its edges; the
    // others lie in a part of it that moves from picture to picture.
    std::mt19937 random(frame.seed);
    const bool across = frame.seed % 3 == 0;
    const int first = across ? -2 : int(frame.seed * 13 % 50);
    const int end = across ? W + 2 : first + 35;
    const int top = across ? -3 : int(frame.seed * 7 % 25);
    const int rows = across ? H + 6 : 16;
    std::vector<POINT> points;
    for (int x = first; x < end; x += 1 + int(random() % 2)) {
        points.push_back(POINT{int16_t(x), int16_t(top + int(random() % unsigned(rows)))});
    }
    Polyline(memory, points.data(), int(points.size()));
    BitBlt(hdc, 0, 0, W, H, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previousPen);
    SelectObject(memory, previousBrush);
    SelectObject(memory, previousBitmap);
    DeleteDC(memory);
    DeleteObject(bitmap);
    DeleteObject(background);
    DeleteObject(grid);
    DeleteObject(trace);
}

// Outside a picture: a white bar straight on the plane.
void DrawOutside(const PIXEL_PLANE& plane) {
    HDC hdc = CreateSurfaceDC(plane);
    const HGDIOBJ previous = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    PatBlt(hdc, 10, 30, 40, 3, PATCOPY);
    SelectObject(hdc, previous);
    DeleteSurfaceDC(hdc);
}

TEST(FrameRecord, EveryPictureAsDrawnWithoutAndItsChangesInTheDamage) {
    const std::vector<FRAME> frames = {
        {1, PLAIN},       {2, PLAIN},       {3, PLAIN},          {3, PLAIN},
        {4, READ_MIDWAY}, {5, PLAIN},       {6, OTHER_BACKGROUND}, {7, PLAIN},
        {8, PLAIN},       {9, PARTIAL_FIRST_FILL}, {10, PLAIN},  {11, PLAIN},
        {12, COPY_INTO},  {13, PLAIN},      {14, DRAWN_OUTSIDE}, {15, PLAIN},
        {16, WIDE_TRACE}, {17, WIDE_TRACE}, {18, PLAIN},         {18, PLAIN}};
    PLANE recorded;
    PLANE plain;
    FRAME_RECORD* record = NewFrameRecord();
    std::vector<uint32_t> before = recorded.pixels;
    int partial = 0;  // pictures whose damage was not the whole plane
    for (size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        const FRAME& frame = frames[n];
        if (frame.turn == DRAWN_OUTSIDE) {
            DrawOutside(recorded.Plane());
            DrawOutside(plain.Plane());
            ForgetFrame(record);
            before = recorded.pixels;
        }
        COLORREF recordedMidway = 0;
        COLORREF plainMidway = 0;
        HDC hdc = CreateSurfaceDC(recorded.Plane(), true, record);
        ASSERT_NE(hdc, nullptr);
        DrawFrame(hdc, frame, &recordedMidway);
        DeleteSurfaceDC(hdc);
        hdc = CreateSurfaceDC(plain.Plane(), true);
        DrawFrame(hdc, frame, &plainMidway);
        DeleteSurfaceDC(hdc);
        EXPECT_EQ(recordedMidway, plainMidway);

        int wrong = 0;
        int outsideDamage = 0;
        const PLANE_DAMAGE& damage = *FrameDamage(record);
        if (!damage.whole) {
            ++partial;
            EXPECT_EQ(damage.widthPx, W);
            EXPECT_EQ(damage.heightPx, H);
        }
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                if (recorded.pixels[i] != plain.pixels[i] && wrong++ < 3) {
                    ADD_FAILURE() << "at " << x << "," << y << ": 0x" << std::hex << recorded.pixels[i]
                                  << ", drawn without a record 0x" << plain.pixels[i];
                }
                const int g = x / ENLARGE_GROUP_PX;
                const bool marked = damage.whole || (y >= damage.top && y < damage.bottom &&
                                                     (damage.marks[size_t(y) * size_t(damage.words) + size_t(g / 64)] >>
                                                      (g % 64) & 1) != 0);
                if (recorded.pixels[i] != before[i] && !marked && outsideDamage++ < 3) {
                    ADD_FAILURE() << "changed outside the damage at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outsideDamage, 0);
        if (n > 0 && frames[n - 1].seed == frame.seed && frames[n - 1].turn == frame.turn) {
            EXPECT_FALSE(damage.whole);
            EXPECT_EQ(std::count_if(damage.marks.begin(), damage.marks.end(), [](uint64_t m) { return m != 0; }), 0)
                << "the same picture again changes nothing";
        }
        before = recorded.pixels;
    }
    // The record does draw only changes most of the time.
    EXPECT_GE(partial, 10);
    FreeFrameRecord(record);
}

}  // namespace
