// GDI objects and DCs: stock objects, what a new memory DC holds, what
// SelectObject gives back, the refusals of DeleteObject, bitmaps handed to
// the clipboard, fonts, refused handles and the live-object count.
#include <cstdint>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

// Asks BitmapPixels and drops the plane it fills in, so the tests can use the answer as a check
// that a handle still names a live bitmap.
bool HasPixels(HBITMAP bitmap) {
    PIXEL_PLANE plane;
    return BitmapPixels(bitmap, &plane);
}

// GetPixel answers this for a point off the bitmap or a refused DC. RGB values leave the top byte
// 0, so even white, 0x00FFFFFF, cannot be mistaken for it.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Changes only the static type of a handle, not its value. The tests need it to compare typed
// handles with HGDIOBJ, and to steer an object into the SelectObject overload of another kind.
template <typename TO, typename FROM>
TO As(FROM handle) {
    return reinterpret_cast<TO>(handle);
}

// Turns a plain number into a handle, for values that no create call returned and for handles kept
// past their deletion.
template <typename TO>
TO Forged(uintptr_t value) {
    return reinterpret_cast<TO>(value);
}

// A memory DC with a bitmap of its own, put back and freed at the end.
class MemoryDcTest : public testing::Test {
protected:
    void SetUp() override {
        // Counted before the DC is made, so that TearDown, which counts after deleting it, must
        // arrive at the same number.
        liveBefore = LiveGdiObjectCount();
        dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
    }
    // Deleting the DC does not delete what a test made and selected into it, so each test has to
    // free its own objects before it ends or the count here comes out too high.
    void TearDown() override {
        // GoogleTest runs TearDown even when the ASSERT in SetUp has failed, and then there is no
        // DC to delete.
        if (dc) {
            EXPECT_TRUE(DeleteDC(dc));
        }
        EXPECT_EQ(LiveGdiObjectCount(), liveBefore) << "the test leaked GDI objects";
    }
    int liveBefore = 0;
    HDC dc = nullptr;
};

TEST(GdiStockObjects, AlwaysThereNeverCountedNeverDeleted) {
    const int live = LiveGdiObjectCount();
    // The brush and pen numbers follow one another without a gap. The inner loop compares each
    // object with those of all lower numbers, so every pair is checked once.
    for (int number = WHITE_BRUSH; number <= NULL_PEN; ++number) {
        const HGDIOBJ stock = GetStockObject(number);
        ASSERT_NE(stock, nullptr) << number;
        EXPECT_EQ(GetStockObject(number), stock) << "one object per number";
        EXPECT_TRUE(DeleteObject(stock)) << "deleting a stock object is harmless";
        EXPECT_EQ(GetStockObject(number), stock) << number;
        for (int other = WHITE_BRUSH; other < number; ++other) {
            EXPECT_NE(GetStockObject(other), stock) << number << " vs " << other;
        }
    }
    EXPECT_EQ(LiveGdiObjectCount(), live);

    // Still usable after the "deletion".
    const HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(SelectObject(dc, GetStockObject(GRAY_BRUSH)), nullptr);
    // SelectObject returns what was selected before, so this second call is what shows that the
    // grey brush really went in.
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), GetStockObject(GRAY_BRUSH));
    DeleteDC(dc);
}

TEST(GdiStockObjects, UnknownNumbersGiveNothing) {
    // The first two values lie just outside the range on either side: one below WHITE_BRUSH and
    // one above NULL_PEN.
    for (int number : {-1, 9, 13, 16, 1000}) {
        EXPECT_EQ(GetStockObject(number), nullptr) << number;
    }
}

TEST_F(MemoryDcTest, NewDcHoldsBlackPenWhiteBrushAndOnePixelBitmap) {
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    const HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    // The defaults of a new DC can only be seen as the return value of the first selection of each
    // kind, so nothing may be selected before these two lines.
    EXPECT_EQ(As<HGDIOBJ>(SelectObject(dc, pen)), GetStockObject(BLACK_PEN));
    EXPECT_EQ(As<HGDIOBJ>(SelectObject(dc, brush)), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetPixel(dc, 0, 0), 0u) << "the 1 x 1 bitmap";
    // Column 1 and row 1 are both off the bitmap while (0, 0) is on it, which pins its size to one
    // pixel each way.
    EXPECT_EQ(GetPixel(dc, 1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, 1), CLR_INVALID);

    // DeleteObject refuses whatever a DC still holds, so the stock objects must displace the pen
    // and the brush first.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(MemoryDcTest, SelectObjectGivesThePreviousObjectOfTheSameKind) {
    const HPEN penA = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    const HPEN penB = CreatePen(PS_SOLID, 2, RGB(0, 255, 0));
    const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    const HBITMAP bitmapA = CreateCompatibleBitmap(dc, 4, 4);
    const HBITMAP bitmapB = CreateCompatibleBitmap(dc, 5, 5);
    const HFONT font = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");

    const HPEN stockPen = SelectObject(dc, penA);
    EXPECT_EQ(SelectObject(dc, brush), As<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Each kind has a place of its own in the DC: the brush selected since penA went in must not
    // be what comes back here.
    EXPECT_EQ(SelectObject(dc, penB), penA) << "a brush in between changes nothing";
    EXPECT_EQ(SelectObject(dc, penB), penB) << "selecting the current one again";
    const HBITMAP firstBitmap = SelectObject(dc, bitmapA);
    ASSERT_NE(firstBitmap, nullptr);
    EXPECT_EQ(SelectObject(dc, bitmapB), bitmapA);
    // (4, 4) is the last pixel of the 5 x 5 bitmap but lies outside the 4 x 4 one, where GetPixel
    // would give CLR_INVALID instead of 0.
    EXPECT_EQ(GetPixel(dc, 4, 4), 0u) << "now drawing on the 5 x 5 bitmap";
    const HFONT firstFont = SelectObject(dc, font);
    ASSERT_NE(firstFont, nullptr);
    EXPECT_EQ(SelectObject(dc, firstFont), font);

    // The generic overload answers the same way.
    EXPECT_EQ(SelectObject(dc, As<HGDIOBJ>(stockPen)), As<HGDIOBJ>(penB));
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), As<HGDIOBJ>(brush));
    EXPECT_EQ(SelectObject(dc, firstBitmap), bitmapB);

    // By now each of the six has been displaced by another object, penA as early as the selection
    // of penB. One still selected would make its deletion fail.
    for (HGDIOBJ object : {As<HGDIOBJ>(penA), As<HGDIOBJ>(penB), As<HGDIOBJ>(brush),
                           As<HGDIOBJ>(bitmapA), As<HGDIOBJ>(bitmapB), As<HGDIOBJ>(font)}) {
        EXPECT_TRUE(DeleteObject(object));
    }
}

// The casts choose the overload but leave the value alone, so the refusal has to come from the
// kind recorded for the object itself. A null return means refusal, since the DC does hold an
// object of each of these kinds.
TEST_F(MemoryDcTest, TypedSelectRefusesAnObjectOfAnotherKind) {
    const HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
    EXPECT_EQ(SelectObject(dc, As<HPEN>(brush)), nullptr);
    EXPECT_EQ(SelectObject(dc, As<HBITMAP>(pen)), nullptr);
    EXPECT_EQ(SelectObject(dc, As<HFONT>(brush)), nullptr);
    EXPECT_EQ(SelectObject(dc, As<HBRUSH>(pen)), nullptr);
    // Nothing was selected, so both may go.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(MemoryDcTest, SelectedObjectsCannotBeDeletedUntilPutBack) {
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
    const HBRUSH brush = CreateSolidBrush(RGB(2, 2, 2));
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 3);
    const HPEN oldPen = SelectObject(dc, pen);
    const HBRUSH oldBrush = SelectObject(dc, brush);
    const HBITMAP oldBitmap = SelectObject(dc, bitmap);
    EXPECT_TRUE(IsBitmapSelected(bitmap));

    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(bitmap));
    // The last pixel of the 3 x 3 bitmap still reads black, so the refused deletion has not taken
    // the pixels from under the DC.
    EXPECT_EQ(GetPixel(dc, 2, 2), 0u) << "refused deletions leave the objects working";

    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldBitmap);
    EXPECT_FALSE(IsBitmapSelected(bitmap));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(bitmap));
    // The handle is stale after the first deletion, so the second one must find nothing and say
    // so.
    EXPECT_FALSE(DeleteObject(pen)) << "a second deletion is refused";
}

// Works without the fixture because the DC itself has to go in the middle of the test, while the
// objects selected into it are checked afterwards.
TEST(GdiDcLifetime, DeleteDcLetsGoOfItsObjects) {
    const int live = LiveGdiObjectCount();
    const HDC dc = CreateCompatibleDC(nullptr);
    const HPEN pen = CreatePen(PS_SOLID, 3, RGB(7, 7, 7));
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    SelectObject(dc, pen);
    SelectObject(dc, bitmap);
    // The three are the DC, the pen and the bitmap. The stock objects the DC started with are not
    // counted.
    EXPECT_EQ(LiveGdiObjectCount(), live + 3);

    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc)) << "already gone";
    EXPECT_EQ(LiveGdiObjectCount(), live + 2) << "the objects outlive their DC";
    EXPECT_FALSE(IsBitmapSelected(bitmap));
    ASSERT_TRUE(HasPixels(bitmap));
    // The pen was not put back by hand. This deletion succeeds only because DeleteDC ended the
    // selection.
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(LiveGdiObjectCount(), live);
}

TEST(GdiDcLifetime, ABitmapLivesInOneMemoryDcAtATime) {
    const HDC first = CreateCompatibleDC(nullptr);
    const HDC second = CreateCompatibleDC(first);
    ASSERT_NE(second, nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(first, 2, 2);
    const HBITMAP old = SelectObject(first, bitmap);
    // A null return leaves the second DC with its own bitmap. The same call succeeds below as soon
    // as the first DC has let go.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    SelectObject(first, old);
    const HBITMAP secondOld = SelectObject(second, bitmap);
    EXPECT_NE(secondOld, nullptr) << "free again once put back";
    SelectObject(second, secondOld);
    DeleteObject(bitmap);
    DeleteDC(first);
    DeleteDC(second);
}

TEST(GdiDcLifetime, SurfaceDcDrawsOnTheImageAndTakesNoBitmap) {
    const int live = LiveGdiObjectCount();
    // The vector owns the pixels and the DC draws straight into them, so it must stay in place,
    // unresized, until DeleteSurfaceDC.
    std::vector<uint32_t> surface(6 * 4, 0xFF000000u);
    const HDC dc = CreateSurfaceDC(PIXEL_PLANE{surface.data(), 6, 6, 4});
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), live + 1);

    const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    // Fills columns 1 and 2 of rows 1 and 2. Index 1 * 6 + 1 = 7 is the first pixel inside, and 3
    // * 6 + 3 = 21 is the one diagonally past the last.
    EXPECT_TRUE(PatBlt(dc, 1, 1, 2, 2, PATCOPY));
    EXPECT_EQ(surface[1 * 6 + 1], 0xFFC0C0C0u);
    EXPECT_EQ(surface[3 * 6 + 3], 0xFF000000u);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(GetPixel(dc, 6, 0), CLR_INVALID);
    SelectObject(dc, oldBrush);

    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr) << "only memory DCs take bitmaps";
    EXPECT_FALSE(IsBitmapSelected(bitmap));
    EXPECT_TRUE(DeleteObject(bitmap));

    // A refused DeleteDC must leave the DC alive, or the DeleteSurfaceDC that follows would have
    // nothing to free and would return false.
    EXPECT_FALSE(DeleteDC(dc)) << "a window's DC is released, not deleted";
    EXPECT_TRUE(DeleteSurfaceDC(dc));
    EXPECT_FALSE(DeleteSurfaceDC(dc));
    EXPECT_EQ(LiveGdiObjectCount(), live);

    const HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(DeleteSurfaceDC(memory)) << "a memory DC is deleted, not released";
    DeleteDC(memory);
}

TEST(GdiDcLifetime, SurfaceDcNeedsPixels) {
    // Sixteen pixels are enough for a 4 x 4 plane, so the two refusals that use them come from the
    // shape alone and not from missing memory.
    uint32_t pixels[4 * 4] = {};
    EXPECT_EQ(CreateSurfaceDC(PIXEL_PLANE{}), nullptr);
    EXPECT_EQ(CreateSurfaceDC(PIXEL_PLANE{pixels, 4, 0, 4}), nullptr) << "no columns";
    // With a stride of 3 and a width of 4, the fourth pixel of a row would also be the first pixel
    // of the next.
    EXPECT_EQ(CreateSurfaceDC(PIXEL_PLANE{pixels, 3, 4, 4}), nullptr) << "rows overlap";
}

TEST_F(MemoryDcTest, NewBitmapIsBlackColourAndOfTheAskedSize) {
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 7, 3);
    ASSERT_NE(bitmap, nullptr);
    PIXEL_PLANE image;
    ASSERT_TRUE(BitmapPixels(bitmap, &image));
    EXPECT_EQ(image.widthPx, 7);
    EXPECT_EQ(image.heightPx, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 7; ++x) {
            // Rows are stepped by the stride, which may be wider than the picture. The expected
            // value is black with the top byte set, whereas GetPixel reports the same pixel as
            // plain 0.
            EXPECT_EQ(image.bits[y * image.stridePx + x], 0xFF000000u) << x << "," << y;
        }
    }
    EXPECT_TRUE(DeleteObject(bitmap));
}

struct BAD_SIZE {
    int width;
    int height;
};
// GoogleTest finds this by its name and argument type, and a failing case is then reported as
// "32768 x 1" rather than as raw bytes.
void PrintTo(const BAD_SIZE& size, std::ostream* os) { *os << size.width << " x " << size.height; }

class GdiBitmapSize : public testing::TestWithParam<BAD_SIZE> {};

TEST_P(GdiBitmapSize, RefusedWithoutLeaking) {
    const HDC dc = CreateCompatibleDC(nullptr);
    // Counted after the DC is made, so that only a bitmap left behind by the refused call could
    // change the number.
    const int live = LiveGdiObjectCount();
    EXPECT_EQ(CreateCompatibleBitmap(dc, GetParam().width, GetParam().height), nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), live);
    DeleteDC(dc);
}

// Zero and negative sides, then one past the largest signed 16-bit value in each direction. In the
// last case each side is within that limit, but 32767 * 32767 pixels of four bytes come to almost
// 4 GB.
INSTANTIATE_TEST_SUITE_P(Sizes, GdiBitmapSize,
                         testing::Values(BAD_SIZE{0, 10}, BAD_SIZE{10, 0}, BAD_SIZE{-1, 5},
                                         BAD_SIZE{5, -1}, BAD_SIZE{32768, 1}, BAD_SIZE{1, 32768},
                                         BAD_SIZE{32767, 32767}));

TEST_F(MemoryDcTest, FailBitmapCreationsFailsExactlyTheNextN) {
    // The count of failures to come is held outside the DC and would reach into later tests, so
    // each request here is either used up or cleared before the test ends.
    FailBitmapCreations(2);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 4, 4), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 4, 4), nullptr);
    const HBITMAP third = CreateCompatibleBitmap(dc, 4, 4);
    EXPECT_NE(third, nullptr);
    DeleteObject(third);

    FailBitmapCreations(5);
    // A new request replaces the one before it and does not add to it: 5 followed by 0 leaves no
    // failures.
    FailBitmapCreations(0);
    const HBITMAP cleared = CreateCompatibleBitmap(dc, 4, 4);
    EXPECT_NE(cleared, nullptr) << "0 ends the failures";
    DeleteObject(cleared);
}

TEST_F(MemoryDcTest, ClipboardBitmapIsTheClipboardsToDelete) {
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 3);
    // Hands over ownership. From here on DeleteObject refuses the bitmap, and FreeClipboardBitmap
    // is the call that ends it.
    EXPECT_TRUE(GiveBitmapToClipboard(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_TRUE(HasPixels(bitmap));
    EXPECT_TRUE(FreeClipboardBitmap(bitmap));
    EXPECT_FALSE(HasPixels(bitmap));
    EXPECT_FALSE(FreeClipboardBitmap(bitmap));

    const HBITMAP own = CreateCompatibleBitmap(dc, 3, 3);
    // A refusal must leave the bitmap with its owner, which is why the DeleteObject at the end of
    // the test still succeeds.
    EXPECT_FALSE(FreeClipboardBitmap(own)) << "never given to the clipboard";
    EXPECT_FALSE(GiveBitmapToClipboard(As<HBITMAP>(GetStockObject(WHITE_BRUSH))));
    EXPECT_TRUE(DeleteObject(own));
}

// FreeClipboardBitmap succeeds while a DC still draws on the bitmap, but the pixels have to last
// until that DC is gone. DeleteDC then completes the release, and the live count shows that
// nothing is left over.
TEST(GdiClipboardBitmap, FreedWhileSelectedGoesWithItsDc) {
    const int live = LiveGdiObjectCount();
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 3);
    SelectObject(dc, bitmap);
    EXPECT_TRUE(GiveBitmapToClipboard(bitmap));
    EXPECT_TRUE(FreeClipboardBitmap(bitmap));
    EXPECT_EQ(GetPixel(dc, 2, 2), 0u) << "the DC still draws on it";
    EXPECT_FALSE(DeleteObject(bitmap));
    DeleteDC(dc);
    EXPECT_FALSE(HasPixels(bitmap));
    EXPECT_EQ(LiveGdiObjectCount(), live);
}

TEST(GdiLiveCount, MakeSelectRestoreDeleteComesBackToWhereItWas) {
    const int live = LiveGdiObjectCount();
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 10, 10);
    const HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 255, 0));
    const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    const HFONT font = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
    // The five are the DC, the bitmap, the pen, the brush and the font.
    EXPECT_EQ(LiveGdiObjectCount(), live + 5);

    const HBITMAP oldBitmap = SelectObject(dc, bitmap);
    const HPEN oldPen = SelectObject(dc, pen);
    const HBRUSH oldBrush = SelectObject(dc, brush);
    const HFONT oldFont = SelectObject(dc, font);
    Rectangle(dc, 0, 0, 10, 10);
    // Everything made here has to be out of the DC before the deletions below, because a selected
    // object is refused.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBitmap);
    EXPECT_EQ(LiveGdiObjectCount(), live + 5) << "selection makes and frees nothing";

    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(LiveGdiObjectCount(), live);
}

// If a value came back at once, a stale handle kept by a caller would silently name a different
// object. Each pass frees its pen again, which gives the next creation a chance to reuse the
// place.
TEST(GdiHandles, DeletedValuesAreNotHandedOutAgainSoon) {
    const HPEN first = CreatePen(PS_SOLID, 1, 0);
    DeleteObject(first);
    for (int i = 0; i < 100; ++i) {
        const HPEN next = CreatePen(PS_SOLID, 1, 0);
        EXPECT_NE(next, first) << i;
        DeleteObject(next);
    }
    const HDC dc = CreateCompatibleDC(nullptr);
    DeleteDC(dc);
    const HDC again = CreateCompatibleDC(nullptr);
    EXPECT_NE(again, dc);
    DeleteDC(again);
}

TEST(GdiHandles, PenStylesAndWidths) {
    EXPECT_EQ(CreatePen(PS_SOLID, -1, 0), nullptr);
    EXPECT_EQ(CreatePen(1, 1, 0), nullptr) << "dashed pens are not offered";
    const HPEN zero = CreatePen(PS_SOLID, 0, 0);
    EXPECT_NE(zero, nullptr) << "width 0 draws one pixel wide";
    DeleteObject(zero);
}

// Every call refuses a handle that is not a live object of the right kind.
TEST(GdiHandles, BadDeletedAndWrongKindHandlesAreRefused) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HPEN deletedPen = CreatePen(PS_SOLID, 1, 0);
    DeleteObject(deletedPen);
    const HDC deletedDc = CreateCompatibleDC(nullptr);
    DeleteDC(deletedDc);
    const HPEN livePen = CreatePen(PS_SOLID, 1, 0);
    // Taken once the live DC and the live pen exist, so any refused call below that made or freed
    // something would show as a difference.
    const int live = LiveGdiObjectCount();

    // Null, made-up numbers, a pen already deleted, and a live DC, which is of the wrong kind for
    // all of these calls. Since DeleteObject must refuse that DC too, it stays usable for the rest
    // of the test.
    const uintptr_t badObjects[] = {0,       0x1234, 0x10001, 0x40001, 0x3FFFF,
                                    uintptr_t(deletedPen), uintptr_t(dc), ~uintptr_t(0)};
    for (uintptr_t value : badObjects) {
        SCOPED_TRACE(testing::Message() << std::hex << value);
        EXPECT_EQ(SelectObject(dc, Forged<HGDIOBJ>(value)), nullptr);
        EXPECT_EQ(SelectObject(dc, Forged<HPEN>(value)), nullptr);
        EXPECT_EQ(SelectObject(dc, Forged<HBRUSH>(value)), nullptr);
        EXPECT_EQ(SelectObject(dc, Forged<HBITMAP>(value)), nullptr);
        EXPECT_EQ(SelectObject(dc, Forged<HFONT>(value)), nullptr);
        EXPECT_FALSE(DeleteObject(Forged<HGDIOBJ>(value)));
        EXPECT_FALSE(HasPixels(Forged<HBITMAP>(value)));
        EXPECT_FALSE(IsBitmapSelected(Forged<HBITMAP>(value)));
        EXPECT_FALSE(GiveBitmapToClipboard(Forged<HBITMAP>(value)));
        FONT_DESCRIPTION font;
        EXPECT_FALSE(FontDescriptionOf(Forged<HFONT>(value), &font));
    }
    EXPECT_FALSE(FontDescriptionOf(As<HFONT>(livePen), nullptr));

    const POINT line[2] = {{0, 0}, {1, 0}};
    // Null is left out on purpose: CreateCompatibleDC accepts it, as the other tests rely on.
    // CreateCompatibleBitmap does refuse it, and that is checked separately after the loop.
    const uintptr_t badDcs[] = {0x1234, 0x10001, 0x2FFFF, uintptr_t(livePen),
                                uintptr_t(deletedDc), ~uintptr_t(0)};
    for (uintptr_t value : badDcs) {
        SCOPED_TRACE(testing::Message() << std::hex << value);
        const HDC bad = Forged<HDC>(value);
        EXPECT_EQ(SelectObject(bad, livePen), nullptr);
        EXPECT_EQ(CreateCompatibleDC(bad), nullptr);
        EXPECT_EQ(CreateCompatibleBitmap(bad, 4, 4), nullptr);
        EXPECT_FALSE(DeleteDC(bad));
        EXPECT_FALSE(DeleteSurfaceDC(bad));
        EXPECT_FALSE(Rectangle(bad, 0, 0, 1, 1));
        EXPECT_FALSE(Polyline(bad, line, 2));
        EXPECT_FALSE(PatBlt(bad, 0, 0, 1, 1, PATCOPY));
        EXPECT_FALSE(BitBlt(bad, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
        // The bad handle is tried both as target and as source, with a live DC on the other side,
        // so that each argument is shown to be checked by itself.
        EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, bad, 0, 0, SRCCOPY));
        EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID);
    }
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
    EXPECT_EQ(LiveGdiObjectCount(), live) << "refusals make nothing";

    DeleteObject(livePen);
    DeleteDC(dc);
}

TEST(GdiFont, TheDescriptionIsWhatTheProgramAskedFor) {
    // The arguments that come back below are the height -20, the weight 700, and the flags 1, 0, 1
    // for italic, underline and strike-out. The negative height must keep its sign.
    const HFONT hFont = CreateFont(-20, 9, 0, 0, 700, 1, 0, 1, 0, 0, 0, 0, 0,
                                   "A face name longer than thirty-one bytes");
    FONT_DESCRIPTION font;
    ASSERT_TRUE(FontDescriptionOf(hFont, &font));
    EXPECT_EQ(font.face, "A face name longer than thirty-") << "LF_FACESIZE: 31 bytes and the NUL";
    EXPECT_EQ(font.height, -20);
    EXPECT_EQ(font.weight, 700);
    EXPECT_TRUE(font.italic);
    EXPECT_FALSE(font.underline);
    EXPECT_TRUE(font.strikeOut);
    EXPECT_TRUE(DeleteObject(hFont));
}

}  // namespace

// A bitmap made after one of the same size was deleted takes that one's
// memory, yet reads black everywhere, however it is first looked at or
// drawn on; a fill of the whole is what it shows.
struct REUSE_CASE {
    const char* name;
    // Called with the new bitmap already selected, and it must be the first thing to touch that
    // bitmap. It may leave any brush behind, as the test puts the brush back, but a case that
    // changes the pen has to restore BLACK_PEN itself.
    void (*firstUse)(HDC dc);
    COLORREF atOrigin;  // GetPixel(0, 0) afterwards
    COLORREF atCorner;  // GetPixel(W - 1, H - 1)
    COLORREF inside;    // GetPixel(2, 1)
};

// At 5 x 3 the point (2, 1) is the middle pixel and (4, 2) the far corner, so an outline and the
// fill inside it can be told apart.
constexpr int REUSE_W = 5;
constexpr int REUSE_H = 3;

const REUSE_CASE ReuseCases[] = {
    {"nothing drawn", [](HDC) {}, 0, 0, 0},
    {"a part filled",
     [](HDC dc) {
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
         PatBlt(dc, 0, 0, 1, 1, PATCOPY);
     },
     RGB(255, 255, 255), 0, 0},
    {"a line drawn",
     [](HDC dc) {
         // A line leaves out its end point, so this one sets (0, 0) alone. The other two points
         // must read black although only one pixel was drawn.
         const POINT line[2] = {{0, 0}, {1, 0}};
         SelectObject(dc, GetStockObject(WHITE_PEN));
         Polyline(dc, line, 2);
         SelectObject(dc, GetStockObject(BLACK_PEN));
     },
     RGB(255, 255, 255), 0, 0},
    {"the whole filled grey, outlined in black",
     [](HDC dc) {
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         // The right and bottom edges are exclusive: the black outline runs along columns 0 and 4
         // and rows 0 and 2, which leaves grey only in columns 1 to 3 of row 1.
         Rectangle(dc, 0, 0, REUSE_W, REUSE_H);
     },
     0, 0, RGB(0x80, 0x80, 0x80)},
    {"the whole filled grey, no outline",
     [](HDC dc) {
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         // Negative extents run back from the corner: from (5, 3) by -5 and -3 is the same whole
         // area, columns 0 to 4 and rows 0 to 2.
         PatBlt(dc, REUSE_W, REUSE_H, -REUSE_W, -REUSE_H, PATCOPY);
     },
     RGB(0x80, 0x80, 0x80), RGB(0x80, 0x80, 0x80), RGB(0x80, 0x80, 0x80)},
    {"a null brush over the whole",
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         SelectObject(dc, GetStockObject(NULL_PEN));
         // The rectangle spans the whole bitmap yet paints nothing. Its size alone must not count
         // as a full overwrite, or the old white pixels would show through.
         Rectangle(dc, 0, 0, REUSE_W, REUSE_H);
         SelectObject(dc, GetStockObject(BLACK_PEN));
     },
     0, 0, 0},
};

TEST_F(MemoryDcTest, ABitmapOnADeletedOnesMemoryReadsBlack) {
    for (const REUSE_CASE& c : ReuseCases) {
        SCOPED_TRACE(c.name);
        // A white bitmap of the size goes back to the layer...
        const HBITMAP used = CreateCompatibleBitmap(dc, REUSE_W, REUSE_H);
        const HBITMAP old = SelectObject(dc, used);
        const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        // One pixel larger on every side, so the black outline falls off the bitmap and all 15
        // pixels turn white. Any of them that survived into the next bitmap would be noticed.
        Rectangle(dc, -1, -1, REUSE_W + 1, REUSE_H + 1);
        SelectObject(dc, old);
        PIXEL_PLANE usedPixels;
        ASSERT_TRUE(BitmapPixels(used, &usedPixels));
        // Kept only to be compared with the next bitmap's address. It must not be read through
        // once the bitmap is deleted.
        const uint32_t* memory = usedPixels.bits;
        ASSERT_TRUE(DeleteObject(used));

        // ...and the next of that size gets its memory, black.
        const HBITMAP bitmap = CreateCompatibleBitmap(dc, REUSE_W, REUSE_H);
        SelectObject(dc, bitmap);
        // The case draws and GetPixel reads before BitmapPixels is asked for the plane, so a
        // clearing done by BitmapPixels could not hide old pixels from these checks.
        c.firstUse(dc);
        EXPECT_EQ(GetPixel(dc, 0, 0), c.atOrigin);
        EXPECT_EQ(GetPixel(dc, REUSE_W - 1, REUSE_H - 1), c.atCorner);
        EXPECT_EQ(GetPixel(dc, 2, 1), c.inside);
        PIXEL_PLANE pixels;
        ASSERT_TRUE(BitmapPixels(bitmap, &pixels));
        EXPECT_EQ(pixels.bits, memory) << "the deleted bitmap's memory, not new";
        SelectObject(dc, oldBrush);
        // The bitmap has to leave the DC before its deletion, and the next pass needs the DC back
        // as it was at the start.
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST_F(MemoryDcTest, ABitmapReadBeforeAnyDrawingIsBlack) {
    const HBITMAP used = CreateCompatibleBitmap(dc, REUSE_W, REUSE_H);
    const HBITMAP old = SelectObject(dc, used);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // Leaves white in the memory that the next bitmap of this size takes over, so a bitmap that
    // was not cleared would read white.
    PatBlt(dc, 0, 0, REUSE_W, REUSE_H, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(used);

    const HBITMAP bitmap = CreateCompatibleBitmap(dc, REUSE_W, REUSE_H);
    PIXEL_PLANE pixels;
    ASSERT_TRUE(BitmapPixels(bitmap, &pixels)) << "as the clipboard and the PNG writer read it";
    for (int i = 0; i < REUSE_W * REUSE_H; ++i) {
        EXPECT_EQ(pixels.bits[i], 0xFF000000u) << i;
    }
    // And as the source of a copy.
    const HDC source = CreateCompatibleDC(dc);
    // The bitmap made inside the call has no name yet. Its handle comes back further down as the
    // return value when sourceOld is selected again.
    const HBITMAP sourceOld = SelectObject(source, CreateCompatibleBitmap(dc, REUSE_W, REUSE_H));
    const HBITMAP target = CreateCompatibleBitmap(dc, REUSE_W, REUSE_H);
    SelectObject(dc, target);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // The target is made white first: a copy that did nothing would leave white, so the 0 read
    // afterwards can only have come from the source.
    PatBlt(dc, 0, 0, REUSE_W, REUSE_H, PATCOPY);
    const HBITMAP fresh = SelectObject(source, sourceOld);
    DeleteObject(fresh);
    const HBITMAP reused = CreateCompatibleBitmap(dc, REUSE_W, REUSE_H);
    // Nothing draws on this bitmap or reads it before BitBlt does, which makes the copy its first
    // use.
    SelectObject(source, reused);
    EXPECT_TRUE(BitBlt(dc, 0, 0, REUSE_W, REUSE_H, source, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 3, 2), 0u) << "the copy of a new bitmap is black";
    // Both DCs let go of their bitmaps before the three deletions, which would otherwise be
    // refused and leave the count in TearDown too high.
    SelectObject(source, sourceOld);
    SelectObject(dc, old);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(reused);
    DeleteObject(target);
    DeleteObject(bitmap);
    DeleteDC(source);
}
