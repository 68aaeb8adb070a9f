// The table of GDI objects and DCs, the stock objects, pens and brushes, and
// object deletion with its refusals (selected objects, bitmaps the clipboard
// owns). Handle values count up through their range so that a deleted
// handle's value comes back only after the whole range has been used.
#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "platform/win/gdi/gdi_record.h"
#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/gdi/gdi_table.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

constexpr int PS_NULL = 5;  // pen style that draws nothing

// A COLORREF has red in its low byte. These greys have three equal bytes, so the order does not
// show until ColourToPixel turns them into the plane's pixel format.
constexpr COLORREF COLOUR_WHITE = 0xFFFFFF;
constexpr COLORREF COLOUR_LTGRAY = 0xC0C0C0;
constexpr COLORREF COLOUR_GRAY = 0x808080;
constexpr COLORREF COLOUR_DKGRAY = 0x404040;
constexpr COLORREF COLOUR_BLACK = 0x000000;

// Pixels of deleted bitmaps, for the next bitmaps of the same size: a
// window that draws off-screen makes and deletes one bitmap of its own size
// at every paint.
constexpr size_t POOLED_BITMAPS_MAX = 4;
// Both sides must match for reuse: pixels from a 200 x 100 bitmap are not handed to one of 100 x
// 200, though the count is equal.
struct POOLED_PIXELS {
    int widthPx = 0;
    int heightPx = 0;
    std::vector<uint32_t> pixels;
};

// Entries of an unordered_map stay where they are when others are added or erased, so a pointer
// from FindGdiObject or FindGdiDc holds until that very entry is erased.
struct GDI_TABLE {
    std::unordered_map<uintptr_t, GDI_OBJECT> objects;
    std::vector<POOLED_PIXELS> pool;  // the most recently deleted last
    std::unordered_map<uintptr_t, GDI_DC> dcs;
    // The next value to try, which may still be in use; NextFreeValue steps over it then.
    uintptr_t nextObject = GDI_OBJECT_FIRST;
    uintptr_t nextDc = GDI_DC_FIRST;
};

GDI_OBJECT StockBrush(COLORREF colour, bool isNull) {
    GDI_OBJECT brush;
    brush.kind = GDI_BRUSH;
    brush.stock = true;
    brush.colour = colour;
    brush.isNull = isNull;
    return brush;
}

// Only the kind differs from the brush, so the pen width stays at the default of GDI_OBJECT.
GDI_OBJECT StockPen(COLORREF colour, bool isNull) {
    GDI_OBJECT pen = StockBrush(colour, isNull);
    pen.kind = GDI_PEN;
    return pen;
}

// Stock objects sit at GDI_STOCK_FIRST plus their number, so StockObjectValue can work out a
// handle by adding. They do not go through AddGdiObject and leave nextObject alone.
void AddStockObjects(GDI_TABLE* table) {
    auto& objects = table->objects;
    objects[GDI_STOCK_FIRST + WHITE_BRUSH] = StockBrush(COLOUR_WHITE, false);
    objects[GDI_STOCK_FIRST + LTGRAY_BRUSH] = StockBrush(COLOUR_LTGRAY, false);
    objects[GDI_STOCK_FIRST + GRAY_BRUSH] = StockBrush(COLOUR_GRAY, false);
    objects[GDI_STOCK_FIRST + DKGRAY_BRUSH] = StockBrush(COLOUR_DKGRAY, false);
    objects[GDI_STOCK_FIRST + BLACK_BRUSH] = StockBrush(COLOUR_BLACK, false);
    objects[GDI_STOCK_FIRST + NULL_BRUSH] = StockBrush(COLOUR_BLACK, true);
    objects[GDI_STOCK_FIRST + WHITE_PEN] = StockPen(COLOUR_WHITE, false);
    objects[GDI_STOCK_FIRST + BLACK_PEN] = StockPen(COLOUR_BLACK, false);
    objects[GDI_STOCK_FIRST + NULL_PEN] = StockPen(COLOUR_BLACK, true);

    GDI_OBJECT font;
    font.kind = GDI_FONT;
    font.stock = true;
    objects[GDI_STOCK_FIRST + STOCK_SYSTEM_FONT] = font;

    // Shared by every new memory DC, as on the original system; drawing on
    // a DC that never got a bitmap of its own lands in this one pixel.
    GDI_OBJECT bitmap;
    bitmap.kind = GDI_BITMAP;
    bitmap.stock = true;
    bitmap.widthPx = 1;
    bitmap.heightPx = 1;
    bitmap.pixels.assign(1, ColourToPixel(COLOUR_BLACK));
    objects[GDI_STOCK_FIRST + STOCK_DEFAULT_BITMAP] = bitmap;
}

// Never destroyed: objects still alive at exit would otherwise be torn
// down after the application object, which their fonts must not outlive.
GDI_TABLE& Table() {
    static GDI_TABLE* table = [] {
        auto* made = new GDI_TABLE;
        AddStockObjects(made);
        return made;
    }();
    return *table;
}

// The next free value of [first, last], counting on from *next.
template <typename MAP>
uintptr_t NextFreeValue(const MAP& map, uintptr_t first, uintptr_t last, uintptr_t* next) {
    // Each value of the range is tried once at most, so a full range ends the loop. With the range
    // 10 to 12, *next at 12 and 12 in use, it tries 12, 10, 11. The counter moves on before the
    // test, so a value just given out is not the next one tried.
    for (uintptr_t tried = 0; tried <= last - first; ++tried) {
        const uintptr_t value = *next;
        *next = value == last ? first : value + 1;
        if (map.find(value) == map.end()) {
            return value;
        }
    }
    // 0 means that the range is full; AddGdiObject and AddGdiDc then store nothing.
    return 0;
}

BOOL DeleteObjectValue(uintptr_t value) {
    GDI_OBJECT* object = FindGdiObject(value);
    if (!object) {
        return FALSE;
    }
    // Tested before the refusals below, so a stock object gives TRUE even while it is selected.
    if (object->stock) {
        return TRUE;  // harmless on the original system: nothing happens
    }
    // A refused object stays as it was, and nothing is remembered for later: the caller has to
    // delete it again once it is unselected.
    if (object->clipboardOwned || object->selections > 0) {
        return FALSE;
    }
    RemoveGdiObject(value);
    return TRUE;
}

}  // namespace

// ---- table -------------------------------------------------------------------

PIXEL_PLANE PlaneOf(GDI_OBJECT* bitmap) {
    PIXEL_PLANE plane;
    // A twin's picture lies on the surface of the DC it names. If that DC is gone, the plane comes
    // back empty, with null bits.
    if (bitmap && bitmap->twinOf) {
        const GDI_DC* surface = FindGdiDc(bitmap->twinOf);
        return surface ? surface->surface : plane;
    }
    if (bitmap && !bitmap->pixels.empty()) {
        plane.bits = bitmap->pixels.data();
        // A bitmap's own rows lie without gaps, so the stride is the width.
        plane.stridePx = bitmap->widthPx;
        plane.widthPx = bitmap->widthPx;
        plane.heightPx = bitmap->heightPx;
    }
    return plane;
}

GDI_OBJECT* FindGdiObject(uintptr_t value) {
    auto& objects = Table().objects;
    const auto found = objects.find(value);
    return found == objects.end() ? nullptr : &found->second;
}

GDI_OBJECT* FindGdiObject(uintptr_t value, GDI_KIND kind) {
    GDI_OBJECT* object = FindGdiObject(value);
    return object && object->kind == kind ? object : nullptr;
}

GDI_DC* FindGdiDc(HDC hdc) {
    auto& dcs = Table().dcs;
    const auto found = dcs.find(HandleValue(hdc));
    return found == dcs.end() ? nullptr : &found->second;
}

uintptr_t StockObjectValue(int number) {
    const uintptr_t value = GDI_STOCK_FIRST + uintptr_t(number);
    // The sign test keeps a negative number from wrapping round to a value below the stock range.
    return number >= 0 && FindGdiObject(value) ? value : 0;
}

uintptr_t AddGdiObject(GDI_OBJECT&& object) {
    GDI_TABLE& table = Table();
    const uintptr_t value =
        NextFreeValue(table.objects, GDI_OBJECT_FIRST, GDI_OBJECT_LAST, &table.nextObject);
    if (value) {
        table.objects.emplace(value, std::move(object));
    }
    return value;
}

HDC AddGdiDc(const GDI_DC& dc) {
    GDI_TABLE& table = Table();
    const uintptr_t value = NextFreeValue(table.dcs, GDI_DC_FIRST, GDI_DC_LAST, &table.nextDc);
    if (value) {
        table.dcs.emplace(value, dc);
    }
    return HandleOf<HDC>(value);
}

// Removes without asking whether the object is selected, stock or owned by the clipboard; the
// callers here settle that first.
void RemoveGdiObject(uintptr_t value) {
    GDI_TABLE& table = Table();
    const auto found = table.objects.find(value);
    if (found == table.objects.end()) {
        return;
    }
    GDI_OBJECT& object = found->second;
    if (object.twinOf) {
        // The DC knows its twin by handle value. Left in place, that value could later name an
        // unrelated object, once the range has come round.
        if (GDI_DC* surface = FindGdiDc(object.twinOf)) surface->twin = 0;
    }
    if (object.kind == GDI_BITMAP && !object.stock && !object.pixels.empty()) {
        // The oldest set is at the front: with four kept, a fifth deletion drops the first.
        if (table.pool.size() == POOLED_BITMAPS_MAX) {
            table.pool.erase(table.pool.begin());
        }
        // The pixels are moved out, not copied. This has to come before the erase below, which
        // ends the life of the object.
        table.pool.push_back(POOLED_PIXELS{object.widthPx, object.heightPx, std::move(object.pixels)});
    }
    table.objects.erase(found);
}

// Searches from the newest set back. The pixels still show the deleted bitmap, so the taker must
// overwrite them or mark them as owed black. An empty vector means that no set has this size.
std::vector<uint32_t> TakePooledPixels(int widthPx, int heightPx) {
    auto& pool = Table().pool;
    for (auto at = pool.rbegin(); at != pool.rend(); ++at) {
        if (at->widthPx == widthPx && at->heightPx == heightPx) {
            std::vector<uint32_t> pixels = std::move(at->pixels);
            // A reverse iterator's base lies one past its element, hence the step. With three sets
            // and at on the last, next(at).base() is begin + 2, that same set.
            pool.erase(std::next(at).base());
            return pixels;
        }
    }
    return {};
}

// Drops the entry alone; the selection counts of what the DC held are lowered by
// ReleaseGdiSelection, not here.
void RemoveGdiDc(HDC hdc) { Table().dcs.erase(HandleValue(hdc)); }

// Undoes one selection, and must be called once for each one counted, since the count is not
// checked against going below 0. It also finishes what FreeClipboardBitmap put off.
void ReleaseGdiSelection(uintptr_t value) {
    GDI_OBJECT* object = FindGdiObject(value);
    if (!object || object->stock) {
        return;
    }
    --object->selections;
    if (object->selections == 0 && object->freeWhenUnselected) {
        RemoveGdiObject(value);
    }
}

// ---- counts --------------------------------------------------------------------

int LiveGdiObjectCount() {
    // DCs count as objects and stock objects do not, so a table with nothing made yet gives 0.
    int count = int(Table().dcs.size());
    for (const auto& entry : Table().objects) {
        count += entry.second.stock ? 0 : 1;
    }
    return count;
}

// ---- pens, brushes, stock objects ---------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
    if ((style != PS_SOLID && style != PS_NULL) || width < 0) {
        return nullptr;  // dashed styles are not drawn by this layer
    }
    GDI_OBJECT pen;
    pen.kind = GDI_PEN;
    pen.isNull = style == PS_NULL;
    // Keeps the three colour bytes and drops the top one: 0x02FF8040 becomes 0xFF8040.
    pen.colour = color & 0x00FFFFFF;
    pen.penWidthPx = width == 0 ? 1 : width;  // width 0 is one pixel, as on the original
    return HandleOf<HPEN>(AddGdiObject(std::move(pen)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    GDI_OBJECT brush;
    brush.kind = GDI_BRUSH;
    brush.colour = color & 0x00FFFFFF;
    return HandleOf<HBRUSH>(AddGdiObject(std::move(brush)));
}

HGDIOBJ GetStockObject(int object) {
    if (object < WHITE_BRUSH || object > NULL_PEN) {
        return nullptr;
    }
    return HandleOf<HGDIOBJ>(StockObjectValue(object));
}

// The overloads all end here. The object is found by value alone, so its kind is not compared with
// the handle's type.
BOOL DeleteObject(HGDIOBJ object) { return DeleteObjectValue(HandleValue(object)); }
BOOL DeleteObject(HPEN pen) { return DeleteObject(HandleOf<HGDIOBJ>(HandleValue(pen))); }
BOOL DeleteObject(HBRUSH brush) { return DeleteObject(HandleOf<HGDIOBJ>(HandleValue(brush))); }
BOOL DeleteObject(HBITMAP bitmap) { return DeleteObject(HandleOf<HGDIOBJ>(HandleValue(bitmap))); }
BOOL DeleteObject(HFONT font) { return DeleteObject(HandleOf<HGDIOBJ>(HandleValue(font))); }

// ---- bitmaps seen by the window side -------------------------------------------

void SettleBitmapPixels(GDI_OBJECT* bitmap, bool wholeWritten) {
    // Pays the black that a bitmap with blackPending still owes. With wholeWritten the caller
    // overwrites every pixel anyway, so only the flag is cleared.
    if (!bitmap || !bitmap->blackPending) {
        return;
    }
    bitmap->blackPending = false;
    if (wholeWritten) {
        return;
    }
    if (bitmap->twinOf) {
        const PIXEL_PLANE plane = PlaneOf(bitmap);
        // If the surface is being recorded, the fill must join the list in its turn; drawn
        // directly, it would land before fills and lines recorded earlier. Otherwise it is drawn
        // at once.
        if (!RecordFill(plane, 0, 0, plane.widthPx, plane.heightPx, ColourToPixel(COLOUR_BLACK))) {
            FillPlaneArea(plane, 0, 0, plane.widthPx, plane.heightPx, ColourToPixel(COLOUR_BLACK));
        }
        return;
    }
    std::fill(bitmap->pixels.begin(), bitmap->pixels.end(), ColourToPixel(COLOUR_BLACK));
}

void SeparateTwin(uintptr_t bitmapValue) {
    GDI_OBJECT* bitmap = FindGdiObject(bitmapValue, GDI_BITMAP);
    if (!bitmap || !bitmap->twinOf) {
        return;
    }
    GDI_DC* surface = FindGdiDc(bitmap->twinOf);
    // The new pixels start black, which is already right for a twin that still owes its black;
    // only one with a real picture is copied below.
    bitmap->pixels.assign(size_t(bitmap->widthPx) * size_t(bitmap->heightPx), ColourToPixel(COLOUR_BLACK));
    if (surface && !bitmap->blackPending) {
        const PIXEL_PLANE& from = surface->surface;
        // Recorded fills and lines may not be on the surface yet; this draws them so that the copy
        // has them.
        BeforePlaneAccess(from, false);
        for (int y = 0; y < bitmap->heightPx; ++y) {
            // The surface's stride may differ from the bitmap's width, so rows are copied singly.
            // At width 3, row 2 goes to offset 6.
            const uint32_t* row = from.bits + std::ptrdiff_t(y) * from.stridePx;
            std::copy(row, row + bitmap->widthPx, bitmap->pixels.begin() + std::ptrdiff_t(y) * bitmap->widthPx);
        }
    }
    bitmap->blackPending = false;
    // Must be cleared before the loop below, or PlaneOf would return the surface again instead of
    // the bitmap's own pixels.
    bitmap->twinOf = nullptr;
    if (surface) surface->twin = 0;
    // Memory DCs keep a copy of their bitmap's plane, which still points at the surface and has to
    // be renewed.
    for (auto& entry : Table().dcs) {
        if (entry.second.memory && entry.second.bitmap == bitmapValue) entry.second.surface = PlaneOf(bitmap);
    }
}

void PrepareTwinAccess(uintptr_t bitmapValue, bool readOnly) {
    GDI_OBJECT* bitmap = FindGdiObject(bitmapValue, GDI_BITMAP);
    GDI_DC* surface = bitmap && bitmap->twinOf ? FindGdiDc(bitmap->twinOf) : nullptr;
    if (!surface || surface->lost) {
        return;  // the surface's pixels are the twin's already
    }
    // A twin with a real picture, or one only read, gets pixels of its own and the surface keeps
    // its picture. A twin that owes black and is to be written has nothing to save, so it takes
    // over the surface's pixels and the surface is marked lost.
    if (readOnly || !bitmap->blackPending) {
        SeparateTwin(bitmapValue);
    } else {
        surface->lost = true;
    }
}

// The plane points into the bitmap's own pixels, so it holds only as long as the bitmap does.
bool BitmapPixels(HBITMAP hBitmap, PIXEL_PLANE* plane) {
    GDI_OBJECT* bitmap = FindGdiObject(HandleValue(hBitmap), GDI_BITMAP);
    if (!bitmap || !plane) {
        return false;
    }
    // Its reader may keep the pixels beyond the surface's life.
    SeparateTwin(HandleValue(hBitmap));
    SettleBitmapPixels(bitmap, false);
    *plane = PlaneOf(bitmap);
    return true;
}

BOOL IsBitmapSelected(HBITMAP hBitmap) {
    const GDI_OBJECT* bitmap = FindGdiObject(HandleValue(hBitmap), GDI_BITMAP);
    return bitmap && bitmap->selections > 0 ? TRUE : FALSE;
}

BOOL GiveBitmapToClipboard(HBITMAP hBitmap) {
    GDI_OBJECT* bitmap = FindGdiObject(HandleValue(hBitmap), GDI_BITMAP);
    if (!bitmap || bitmap->stock) {
        return FALSE;
    }
    // From here on DeleteObject refuses the bitmap, and FreeClipboardBitmap releases it.
    bitmap->clipboardOwned = true;
    return TRUE;
}

BOOL FreeClipboardBitmap(HBITMAP hBitmap) {
    const uintptr_t value = HandleValue(hBitmap);
    GDI_OBJECT* bitmap = FindGdiObject(value, GDI_BITMAP);
    if (!bitmap || !bitmap->clipboardOwned) {
        return FALSE;
    }
    if (bitmap->selections > 0) {
        // Still in a DC: it goes when that DC lets go of it.
        bitmap->freeWhenUnselected = true;
        // TRUE although the bitmap is still there: ReleaseGdiSelection removes it when the count
        // reaches 0. Until then clipboardOwned stays set, so DeleteObject goes on refusing it.
        return TRUE;
    }
    RemoveGdiObject(value);
    return TRUE;
}

