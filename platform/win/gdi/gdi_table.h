// The drawing side's own records: what stands behind a GDI object handle or
// a DC handle, and the lookups every GDI call makes before it touches
// anything. Handles are table keys, never addresses. Internal to the GDI
// sources, platform/win/gdi/.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/gdi/gdi_line.h"
#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/wintypes.h"

enum GDI_KIND { GDI_PEN, GDI_BRUSH, GDI_BITMAP, GDI_FONT };

struct GDI_OBJECT {
    GDI_KIND kind = GDI_PEN;
    bool stock = false;              // always alive, never deleted, not counted
    bool clipboardOwned = false;     // only FreeClipboardBitmap deletes it
    bool freeWhenUnselected = false; // the clipboard let go while a DC still held it
    int selections = 0;              // DCs this object is selected into now
    bool isNull = false;             // NULL_PEN, PS_NULL or NULL_BRUSH: draws nothing
    COLORREF colour = 0;             // pens and brushes
    int penWidthPx = 1;              // pens
    std::vector<uint32_t> pixels;    // bitmaps: 0xFFRRGGBB, rows packed
    bool blackPending = false;       // bitmaps: reads as black; pixels still a deleted one's
    int widthPx = 0;                 // bitmaps
    int heightPx = 0;
    HDC twinOf = nullptr;            // bitmaps: the surface DC whose pixels it draws on (no pixels of its own)
    FONT_DESCRIPTION font;           // fonts
};

// The pixels of a bitmap record as a plane to draw on.
PIXEL_PLANE PlaneOf(GDI_OBJECT* bitmap);

// A twin bitmap takes pixels of its own, with what it shows now; memory DCs
// holding it draw on those from then on. The surface keeps its pixels.
void SeparateTwin(uintptr_t bitmapValue);
// Before a memory DC reads or draws on its bitmap: a twin whose pixels are
// not the surface's picture yet, or no longer, separates so that the
// picture stays (where it equals the picture, after a BitBlt of all of it,
// or is only read while still new); one still new that is drawn on takes
// the surface's pixels over.
void PrepareTwinAccess(uintptr_t bitmapValue, bool readOnly);

// Before anything reads or draws on a bitmap whose pixels are still a
// deleted bitmap's, they become the black a new bitmap shows; a caller that
// is about to write every pixel (wholeWritten) spares that fill.
void SettleBitmapPixels(GDI_OBJECT* bitmap, bool wholeWritten);

struct GDI_DC {
    bool memory = false;        // made by CreateCompatibleDC: takes bitmaps
    PIXEL_PLANE surface;        // where drawing lands: window pixels or selected bitmap
    bool twinnable = false;     // surface DCs: a bitmap of the whole surface may draw on its pixels
    uintptr_t twin = 0;         // the bitmap that does so now
    bool lost = false;          // the surface's pixels hold the twin's drawing, not its own picture
    uintptr_t pen = 0;          // handle values of the objects selected now
    uintptr_t brush = 0;
    uintptr_t bitmap = 0;       // memory DCs only
    uintptr_t font = 0;
    FRAME_RECORD* record = nullptr;  // surface DCs: the picture recorded, until the DC goes
};

// Handle value ranges, apart from the window side's (HWND 0x10000+, HGLOBAL
// 0x40000+) so that a handle of one kind never matches a record of another.
constexpr uintptr_t GDI_STOCK_FIRST = 0x20000;   // stock objects, by number
constexpr uintptr_t GDI_OBJECT_FIRST = 0x20020;  // objects the program makes
constexpr uintptr_t GDI_OBJECT_LAST = 0x2FFFF;
constexpr uintptr_t GDI_DC_FIRST = 0x30000;
constexpr uintptr_t GDI_DC_LAST = 0x3FFFF;

// Stock objects that have no number of the program's own.
constexpr int STOCK_SYSTEM_FONT = 13;     // a new DC's font
constexpr int STOCK_DEFAULT_BITMAP = 16;  // a new memory DC's 1 x 1 bitmap

// Lookups: nullptr for an unknown or deleted value.
GDI_OBJECT* FindGdiObject(uintptr_t value);
GDI_OBJECT* FindGdiObject(uintptr_t value, GDI_KIND kind);
GDI_DC* FindGdiDc(HDC hdc);
uintptr_t StockObjectValue(int number);

// Makes a record and gives its handle value (0 when every value is taken).
uintptr_t AddGdiObject(GDI_OBJECT&& object);
HDC AddGdiDc(const GDI_DC& dc);
// Removes a record; a bitmap's pixels go to a small pool of the last few
// deleted, which TakePooledPixels hands to the next bitmap of their size
// (empty when none is of that size). Pooled pixels keep what was drawn.
void RemoveGdiObject(uintptr_t value);
std::vector<uint32_t> TakePooledPixels(int widthPx, int heightPx);
// A DC lets go of an object; a bitmap the clipboard freed meanwhile goes now.
void ReleaseGdiSelection(uintptr_t value);
void RemoveGdiDc(HDC hdc);

template <typename HANDLE>
uintptr_t HandleValue(HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}
template <typename HANDLE>
HANDLE HandleOf(uintptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// COLORREF is 0x00BBGGRR, a pixel 0xFFRRGGBB.
constexpr uint32_t ColourToPixel(COLORREF colour) {
    return 0xFF000000u | (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) |
           uint32_t(GetBValue(colour));
}
constexpr COLORREF PixelToColour(uint32_t pixel) {
    return RGB(BYTE((pixel >> 16) & 0xFF), BYTE((pixel >> 8) & 0xFF), BYTE(pixel & 0xFF));
}
