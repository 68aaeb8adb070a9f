// The plot geometry against exact figures: rounding, the mapping of samples
// to pixels (as the points put in TracePoints and as the pixels drawn), the
// graticule's line positions and the pen bookkeeping of the drawing routines.
#include "display/geometry.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"
#include "tests/display/canvas.h"

namespace {


class GeometryTest : public testing::Test {
protected:
    void SetUp() override {
        TracePoints = points;
        for (int i = 0; i < SAMPLE_COUNT; ++i) samples[i] = SAMPLE_CENTER;
        whitePen = CreatePen(PS_SOLID, 1, PIXEL_WHITE);
        ASSERT_NE(whitePen, nullptr);
    }
    void TearDown() override {
        FreeCanvas(&canvas);
        DeleteObject(whitePen);
    }
    void Canvas(int width, int height) {
        ASSERT_TRUE(MakeCanvas(&canvas, width, height));
    }

    POINT points[SAMPLE_COUNT] = {};
    uint16_t samples[SAMPLE_COUNT] = {};
    HPEN whitePen = nullptr;
    TEST_CANVAS canvas;
};

TEST(RoundingTest, HalvesRoundAwayFromZeroAndIntPartTruncates) {
    struct Case { double x, intPart, rounded; };
    const Case cases[] = {
        {2.5, 2, 3},    {-2.5, -2, -3}, {2.4999, 2, 2}, {-2.4999, -2, -2},
        {0.5, 0, 1},    {-0.5, -0, -1}, {0.49, 0, 0},   {-0.49, -0, -0},
        {0, 0, 0},      {1.5, 1, 2},    {99.99, 99, 100}, {-7.75, -7, -8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntPart(c.x), c.intPart) << c.x;
        EXPECT_EQ(RoundHalfAway(c.x), c.rounded) << c.x;
    }
}

TEST(MappingTest, MapXAndMapYScaleIntoTheRectangle) {
    const RECT r500 = {0, 0, 500, 100};
    const RECT offset = {10, 20, 20, 70};
    EXPECT_EQ(MapX(0.5, 0, 1, offset), 15);
    EXPECT_EQ(MapX(0.25, 0, 1, offset), 13);  // 2.5 rounds up to 3
    EXPECT_EQ(MapX(-0.25, 0, 1, offset), 7);  // -2.5 rounds down to -3
    EXPECT_EQ(MapX(1, 0, 1, r500), 500);
    EXPECT_EQ(MapY(127, 0, 255, r500), 50);
    EXPECT_EQ(MapY(128, 0, 255, r500), 50);
    EXPECT_EQ(MapY(255, 0, 255, r500), 0);
    EXPECT_EQ(MapY(0, 0, 255, r500), 100);
    EXPECT_EQ(MapY(255, 0, 255, offset), 20);  // the top edge
    EXPECT_EQ(MapY(0, 0, 255, offset), 70);    // the bottom, one row outside
    EXPECT_EQ(MapY(0.5, 0, 1, offset), 45);
}

TEST_F(GeometryTest, TracePointOfEverySampleOnAThousandBy255Panel) {
    Canvas(1000, 256);
    for (int i = 0; i < SAMPLE_COUNT; ++i) samples[i] = static_cast<uint16_t>(i & 0xFF);
    const RECT rect = {0, 0, 1000, 255};
    DrawTrace(canvas.dc, rect, whitePen, samples);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        EXPECT_EQ(points[i].x, i) << "sample " << i;
        EXPECT_EQ(points[i].y, 255 - (i & 0xFF)) << "sample " << i;
    }
    // Each point drawn is the start of the next segment, so its pixel is lit.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(GetPixel(canvas.dc, i, 255 - (i & 0xFF)), PIXEL_WHITE) << "sample " << i;
    }
}

TEST_F(GeometryTest, TracePointsWhereTheExactPositionIsAHalf) {
    struct Case { RECT rect; int index; uint16_t raw; int16_t x, y; };
    const Case cases[] = {
        {{0, 0, 500, 100}, 1, 127, 1, 50},    // 0.5 rounds up
        {{0, 0, 500, 100}, 2, 128, 1, 50},
        {{0, 0, 500, 100}, 3, 127, 2, 50},    // 1.5 rounds up
        {{0, 0, 100, 100}, 145, 255, 14, 0},  // 14.5 in exact figures, 14 as computed
        {{0, 0, 100, 100}, 1000, 0, 100, 100},
        {{20, 10, 120, 60}, 0, 255, 20, 10},
        {{20, 10, 120, 60}, 500, 0, 70, 60},
        {{0, 0, 534, 344}, 0, 127, 0, 173},   // a never-read buffer: 344 - round(171.3)
    };
    for (const Case& c : cases) {
        samples[c.index] = c.raw;
        DrawTrace(nullptr, c.rect, whitePen, samples);
        EXPECT_EQ(points[c.index].x, c.x) << "sample " << c.index << " width " << c.rect.right - c.rect.left;
        EXPECT_EQ(points[c.index].y, c.y) << "sample " << c.index << " raw " << c.raw;
        samples[c.index] = SAMPLE_CENTER;
    }
}

// The points of every sample follow MapX and MapY on whatever rectangle the
// trace is drawn in, also when it changes from one drawing to the next and
// back, and for values a byte cannot hold.
TEST_F(GeometryTest, TracePointsFollowTheMappingOnEveryRectangle) {
    const RECT rects[] = {
        {0, 0, 534, 344}, {0, 0, 534, 345}, {0, 0, 535, 345}, {3, 0, 535, 345},  // one side moves at a time
        {3, 5, 535, 345}, {0, 0, 534, 344}, {-40, -30, 90, 20}, {0, 0, 1, 1},
    };
    for (int i = 0; i < SAMPLE_COUNT; ++i) samples[i] = static_cast<uint16_t>((i * 37) % 256);
    samples[7] = 256;
    samples[8] = 1000;
    samples[9] = 65535;
    const int16_t n = 100;
    for (const RECT& rect : rects) {
        SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
        DrawTrace(nullptr, rect, whitePen, samples);
        for (int i = 0; i < SAMPLE_COUNT; ++i) {
            ASSERT_EQ(points[i].x, MapX((i / 1024.0) * n, 0.0, n / 1.024, rect)) << "sample " << i;
            ASSERT_EQ(points[i].y, MapY(samples[i], 0.0, 255.0, rect)) << "sample " << i;
        }
    }
}

TEST_F(GeometryTest, TheLastSampleIsNotJoined) {
    // Samples 1022 and 1023 share column 102; a 1024-point polyline would
    // draw a vertical stroke there up to the top.
    Canvas(120, 120);
    for (int i = 0; i < SAMPLE_COUNT; ++i) samples[i] = 0;
    samples[1023] = 255;
    DrawTrace(canvas.dc, RECT{0, 0, 100, 100}, whitePen, samples);
    EXPECT_EQ(points[1022].x, 102);
    EXPECT_EQ(points[1023].x, 102);
    EXPECT_EQ(points[1023].y, 0);
    EXPECT_EQ(GetPixel(canvas.dc, 50, 100), PIXEL_WHITE);   // the trace itself
    EXPECT_EQ(GetPixel(canvas.dc, 102, 50), PIXEL_BLACK);
    EXPECT_EQ(GetPixel(canvas.dc, 102, 1), PIXEL_BLACK);
}

struct GridCase {
    RECT rect;
    int probe;  // a row (and column) crossed by no line of the other direction
    std::vector<int> columns;
    std::vector<int> rows;  // empty: the vertical lines cover the probe column
};

TEST_F(GeometryTest, GraticuleLinesLieWhereTheStepsFall) {
    const GridCase cases[] = {
        {{0, 0, 159, 79}, 3,
         {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 158},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 78}},
        {{0, 0, 534, 344}, 3,
         {0, 53, 107, 160, 214, 267, 321, 374, 428, 481, 533},
         {0, 34, 69, 103, 138, 172, 207, 241, 276, 310, 343}},
        {{0, 0, 1, 20}, 3, {0}, {}},  // five vertical lines, all on x = 0
        // Summed steps of 2.6 from x = 2 reach 14.999..., where 2 + 5 * 2.6 is 15.
        {{2, 0, 27, 20}, 3,
         {2, 4, 7, 9, 12, 14, 17, 20, 22, 25, 26},
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 19}},
    };
    for (const GridCase& c : cases) {
        Canvas(c.rect.right, c.rect.bottom);
        DrawGrid(canvas.dc, c.rect, whitePen);
        EXPECT_EQ(ColumnsOfColour(canvas, c.probe, PIXEL_WHITE), c.columns) << "width " << c.rect.right;
        if (!c.rows.empty()) {
            EXPECT_EQ(RowsOfColour(canvas, c.probe, PIXEL_WHITE), c.rows) << "height " << c.rect.bottom;
        }
        FreeCanvas(&canvas);
    }
}

TEST_F(GeometryTest, DrawingRoutinesPutThePreviousPenBack) {
    Canvas(200, 100);
    const HPEN first = CreatePen(PS_SOLID, 1, 0x123456);
    const HPEN probe = CreatePen(PS_SOLID, 1, 0x654321);
    const HPEN original = SelectObject(canvas.dc, first);
    DrawGrid(canvas.dc, RECT{0, 0, 200, 100}, whitePen);
    DrawTrace(canvas.dc, RECT{0, 0, 200, 100}, whitePen, samples);
    EXPECT_EQ(SelectObject(canvas.dc, probe), first);
    SelectObject(canvas.dc, original);
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_TRUE(DeleteObject(probe));
}

}  // namespace
