// Device contexts: memory DCs with their bitmaps, DCs on a window's surface,
// and the selection of pens, brushes, bitmaps and fonts into them. A DC holds
// one object of each kind; an object selected anywhere cannot be deleted.
#include <cstdint>
#include <new>
#include <optional>

#include "platform/win/gdi/gdi_record.h"
#include "platform/win/gdi/gdi_surface.h"
#include "platform/win/gdi/gdi_table.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"

namespace {

constexpr int MAX_BITMAP_SIDE_PX = 32767;            // coordinates are 16-bit
constexpr int64_t MAX_BITMAP_PIXELS = 64 * 1024 * 1024;  // 256 MiB of RGB32

int BitmapFailuresPending = 0;  // set by FailBitmapCreations

// The slot of dc that holds objects of kind.
uintptr_t* SlotOf(GDI_DC* dc, GDI_KIND kind) {
    switch (kind) {
    case GDI_PEN:
        return &dc->pen;
    case GDI_BRUSH:
        return &dc->brush;
    case GDI_BITMAP:
        return &dc->bitmap;
    case GDI_FONT:
        return &dc->font;
    }
    return nullptr;
}

// Selects the object with handle value into hdc; the previous object of the
// same kind, or 0 on failure. With expected set, an object of another kind
// is refused (the typed overloads).
uintptr_t SelectValue(HDC hdc, uintptr_t value, std::optional<GDI_KIND> expected) {
    GDI_DC* dc = FindGdiDc(hdc);
    GDI_OBJECT* object = FindGdiObject(value);
    if (!dc || !object || (expected && object->kind != *expected)) {
        return 0;
    }
    uintptr_t* slot = SlotOf(dc, object->kind);
    const uintptr_t previous = *slot;
    if (previous == value) {
        return previous;
    }
    if (object->kind == GDI_BITMAP) {
        // A bitmap lives in one memory DC at a time, and one the clipboard
        // holds is no longer the program's to draw on.
        if (!dc->memory || object->clipboardOwned || (!object->stock && object->selections > 0)) {
            return 0;
        }
        dc->surface = PlaneOf(object);
    }
    if (!object->stock) {
        ++object->selections;
    }
    *slot = value;
    ReleaseGdiSelection(previous);
    return previous;
}

HDC NewDc(bool memory, const PIXEL_PLANE& surface) {
    GDI_DC dc;
    dc.memory = memory;
    dc.pen = StockObjectValue(BLACK_PEN);
    dc.brush = StockObjectValue(WHITE_BRUSH);
    dc.font = StockObjectValue(STOCK_SYSTEM_FONT);
    dc.surface = surface;
    if (memory) {
        dc.bitmap = StockObjectValue(STOCK_DEFAULT_BITMAP);
        dc.surface = PlaneOf(FindGdiObject(dc.bitmap));
    }
    return AddGdiDc(dc);
}

BOOL FreeDc(HDC hdc, bool memory) {
    GDI_DC* dc = FindGdiDc(hdc);
    if (!dc || dc->memory != memory) {
        return FALSE;
    }
    if (dc->twin) {
        SeparateTwin(dc->twin);  // the bitmap outlives the surface's pixels
        dc = FindGdiDc(hdc);
    }
    if (dc->record) EndRecordedFrame(dc->record);
    // The objects become free to delete; their own lifetimes are the caller's.
    const GDI_DC held = *dc;
    RemoveGdiDc(hdc);
    ReleaseGdiSelection(held.pen);
    ReleaseGdiSelection(held.brush);
    ReleaseGdiSelection(held.bitmap);
    ReleaseGdiSelection(held.font);
    return TRUE;
}

}  // namespace

// ---- DCs -----------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) {
    if (hdc && !FindGdiDc(hdc)) {
        return nullptr;  // nullptr means "like the screen"; anything else must be a DC
    }
    return NewDc(true, PIXEL_PLANE{});
}

BOOL DeleteDC(HDC hdc) { return FreeDc(hdc, true); }

HDC CreateSurfaceDC(const PIXEL_PLANE& surface, bool twinsAllowed, FRAME_RECORD* record) {
    if (!surface.bits || surface.widthPx <= 0 || surface.heightPx <= 0 ||
        surface.stridePx < surface.widthPx) {
        return nullptr;
    }
    const HDC hdc = NewDc(false, surface);
    if (GDI_DC* dc = FindGdiDc(hdc)) {
        dc->twinnable = twinsAllowed;
        if (record) {
            dc->record = record;
            BeginRecordedFrame(record, surface);
        }
    }
    return hdc;
}

BOOL DeleteSurfaceDC(HDC hdc) { return FreeDc(hdc, false); }

bool SurfaceSpoilt(HDC hdc) {
    const GDI_DC* dc = FindGdiDc(hdc);
    return dc && !dc->memory && dc->lost;
}

// ---- bitmaps -------------------------------------------------------------------

// Always a colour bitmap: the program makes bitmaps only compatible with
// window DCs, where the original system gives colour too.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    GDI_DC* surface = FindGdiDc(hdc);
    if (!surface) {
        return nullptr;
    }
    if (BitmapFailuresPending > 0) {
        --BitmapFailuresPending;
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > MAX_BITMAP_SIDE_PX || height > MAX_BITMAP_SIDE_PX ||
        int64_t(width) * height > MAX_BITMAP_PIXELS) {
        return nullptr;
    }
    GDI_OBJECT bitmap;
    bitmap.kind = GDI_BITMAP;
    bitmap.widthPx = width;
    bitmap.heightPx = height;
    if (surface->twinnable && !surface->twin && width == surface->surface.widthPx &&
        height == surface->surface.heightPx) {
        // Composed where it is shown: see CreateSurfaceDC.
        bitmap.twinOf = hdc;
        bitmap.blackPending = true;
        const uintptr_t value = AddGdiObject(std::move(bitmap));
        if (value) surface->twin = value;
        return HandleOf<HBITMAP>(value);
    }
    // A new bitmap reads black everywhere. Pixels of a deleted bitmap of the
    // same size are made black only when something first looks at them or
    // draws on part of them: a window's paint fills the whole first.
    bitmap.pixels = TakePooledPixels(width, height);
    bitmap.blackPending = !bitmap.pixels.empty();
    if (!bitmap.blackPending) {
        try {
            bitmap.pixels.assign(size_t(width) * size_t(height), ColourToPixel(0));
        } catch (const std::bad_alloc&) {
            return nullptr;  // the memory was not there
        }
    }
    return HandleOf<HBITMAP>(AddGdiObject(std::move(bitmap)));
}

void FailBitmapCreations(int n) { BitmapFailuresPending = n > 0 ? n : 0; }

// ---- selection -----------------------------------------------------------------

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    return HandleOf<HGDIOBJ>(SelectValue(hdc, HandleValue(object), std::nullopt));
}

HPEN SelectObject(HDC hdc, HPEN pen) {
    return HandleOf<HPEN>(SelectValue(hdc, HandleValue(pen), GDI_PEN));
}

HBRUSH SelectObject(HDC hdc, HBRUSH brush) {
    return HandleOf<HBRUSH>(SelectValue(hdc, HandleValue(brush), GDI_BRUSH));
}

HBITMAP SelectObject(HDC hdc, HBITMAP bitmap) {
    return HandleOf<HBITMAP>(SelectValue(hdc, HandleValue(bitmap), GDI_BITMAP));
}

HFONT SelectObject(HDC hdc, HFONT font) {
    return HandleOf<HFONT>(SelectValue(hdc, HandleValue(font), GDI_FONT));
}
