// The drawing calls: Rectangle, Polyline, PatBlt, BitBlt and GetPixel on
// whatever pixels a DC draws on. Pixels are written with the exact colours
// asked for, never blended; everything is clipped to the surface.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win/gdi/gdi_line.h"
#include "platform/win/gdi/gdi_record.h"
#include "platform/win/gdi/gdi_table.h"
#include "platform/win/winapi.h"

namespace {

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;  // GetPixel outside the surface

// Fills [left, right) x [top, bottom), clipped to the plane, or records
// the fill where the plane's picture is recorded.
void FillPixels(const PIXEL_PLANE& plane, int left, int top, int right, int bottom, uint32_t pixel) {
    if (!RecordFill(plane, left, top, right, bottom, pixel)) FillPlaneArea(plane, left, top, right, bottom, pixel);
}

// [left, right) x [top, bottom); empty when all are 0.
struct AREA {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The DC's pixels, nullptr for a bad DC. The caller reads or draws on them;
// one that fills whole (covering [0, width) x [0, height) with an opaque
// brush) says so, and a new bitmap's black is not filled in first.
const PIXEL_PLANE* SurfaceOf(HDC hdc, GDI_DC** dcOut = nullptr, const AREA* whole = nullptr,
                             bool readOnly = false) {
    GDI_DC* dc = FindGdiDc(hdc);
    if (dcOut) {
        *dcOut = dc;
    }
    if (!dc || !dc->surface.bits) {
        return nullptr;
    }
    const PIXEL_PLANE& plane = dc->surface;
    const bool covered = whole && whole->left <= 0 && whole->top <= 0 && whole->right >= plane.widthPx &&
                         whole->bottom >= plane.heightPx;
    if (dc->memory) {
        PrepareTwinAccess(dc->bitmap, readOnly);
        SettleBitmapPixels(FindGdiObject(dc->bitmap, GDI_BITMAP), covered);
    } else {
        // The surface's own picture from here on: the twin keeps its own.
        SeparateTwin(dc->twin);
        if (covered) dc->lost = false;
    }
    return &dc->surface;
}

// The fill of a brush over [left, right) x [top, bottom): the whole area
// when the brush paints, nothing otherwise.
AREA BrushFill(HDC hdc, int left, int top, int right, int bottom) {
    const GDI_DC* dc = FindGdiDc(hdc);
    const GDI_OBJECT* brush = dc ? FindGdiObject(dc->brush, GDI_BRUSH) : nullptr;
    if (!brush || brush->isNull) {
        return AREA{};
    }
    return AREA{left, top, right, bottom};
}

// Clips a copy of extent *size from *dest (in an area destLimit long) and
// *source (in sourceLimit) along one axis.
void ClipCopyAxis(int* dest, int* source, int* size, int destLimit, int sourceLimit) {
    const int before = std::max({0, -*dest, -*source});
    *dest += before;
    *source += before;
    *size -= before;
    *size = std::min({*size, destLimit - *dest, sourceLimit - *source});
}

}  // namespace

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    GDI_DC* dc = nullptr;
    const AREA filled = BrushFill(hdc, left, top, right, bottom);
    const PIXEL_PLANE* image = SurfaceOf(hdc, &dc, &filled);
    if (!image) {
        return FALSE;
    }
    const GDI_OBJECT* brush = FindGdiObject(dc->brush, GDI_BRUSH);
    const GDI_OBJECT* pen = FindGdiObject(dc->pen, GDI_PEN);
    if (brush && !brush->isNull) {
        FillPixels(*image, left, top, right, bottom, ColourToPixel(brush->colour));
    }
    if (pen && !pen->isNull) {
        // The outline lies inside the rectangle, one pen width deep.
        const int w = pen->penWidthPx;
        const uint32_t pixel = ColourToPixel(pen->colour);
        FillPixels(*image, left, top, right, std::min(top + w, bottom), pixel);
        FillPixels(*image, left, std::max(bottom - w, top), right, bottom, pixel);
        FillPixels(*image, left, top, std::min(left + w, right), bottom, pixel);
        FillPixels(*image, std::max(right - w, left), top, right, bottom, pixel);
    }
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    GDI_DC* dc = nullptr;
    const PIXEL_PLANE* image = SurfaceOf(hdc, &dc);
    if (!image || !points || count < 2) {
        return FALSE;
    }
    const GDI_OBJECT* pen = FindGdiObject(dc->pen, GDI_PEN);
    if (!pen || pen->isNull) {
        return TRUE;
    }
    if (RecordPolyline(*image, points, count, pen->penWidthPx, ColourToPixel(pen->colour))) {
        return TRUE;
    }
    if (pen->penWidthPx == 1) {
        DrawThinPolyline(*image, points, count, ColourToPixel(pen->colour));
    } else {
        DrawWidePolyline(*image, points, count, pen->penWidthPx, ColourToPixel(pen->colour));
    }
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    // A negative extent reaches left of x or above y.
    const int left = std::min(x, x + width);
    const int top = std::min(y, y + height);
    const int right = left + std::abs(width);
    const int bottom = top + std::abs(height);
    GDI_DC* dc = nullptr;
    const AREA filled = BrushFill(hdc, left, top, right, bottom);
    const PIXEL_PLANE* image = SurfaceOf(hdc, &dc, rop == PATCOPY ? &filled : nullptr);
    if (!image || rop != PATCOPY) {
        return FALSE;
    }
    const GDI_OBJECT* brush = FindGdiObject(dc->brush, GDI_BRUSH);
    if (brush && !brush->isNull) {
        FillPixels(*image, left, top, right, bottom, ColourToPixel(brush->colour));
    }
    return TRUE;
}

// A copy of all of a surface's twin onto the surface at 0,0: the pixels are
// there already. True when that is what BitBlt was asked for and is done.
bool CopiedFromTwin(HDC hdcDest, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                    DWORD rop) {
    GDI_DC* dest = FindGdiDc(hdcDest);
    const GDI_DC* source = FindGdiDc(hdcSrc);
    if (!dest || !source || rop != SRCCOPY || dest->memory || !dest->twin || !source->memory ||
        source->bitmap != dest->twin || x != 0 || y != 0 || xSrc != 0 || ySrc != 0 ||
        width < dest->surface.widthPx || height < dest->surface.heightPx) {
        return false;
    }
    // A twin nothing has drawn on yet is black, and so is the copy.
    SettleBitmapPixels(FindGdiObject(dest->twin, GDI_BITMAP), false);
    dest->lost = false;
    return true;
}

BOOL BitBlt(HDC hdcDest, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
            DWORD rop) {
    if (CopiedFromTwin(hdcDest, x, y, width, height, hdcSrc, xSrc, ySrc, rop)) {
        return TRUE;
    }
    // The source first: a surface read while its twin is new keeps its
    // picture, and the twin its own black.
    const PIXEL_PLANE* source = SurfaceOf(hdcSrc, nullptr, nullptr, true);
    GDI_DC* destDc = nullptr;
    const PIXEL_PLANE* dest = SurfaceOf(hdcDest, &destDc);
    if (!dest || !source || rop != SRCCOPY) {
        return FALSE;
    }
    BeforePlaneAccess(*source, false);
    BeforePlaneAccess(*dest, true);
    ClipCopyAxis(&x, &xSrc, &width, dest->widthPx, source->widthPx);
    ClipCopyAxis(&y, &ySrc, &height, dest->heightPx, source->heightPx);
    if (width <= 0 || height <= 0) {
        return TRUE;
    }
    if (!destDc->memory && x == 0 && y == 0 && width == dest->widthPx && height == dest->heightPx) {
        destDc->lost = false;  // the surface's picture is the copy, whatever was there
    }
    const PIXEL_PLANE to = *dest;
    const uint32_t* from = source->bits;
    const std::ptrdiff_t fromStridePx = source->stridePx;
    // Within one plane, rows are copied in the order that reads each source
    // row before it is overwritten.
    const bool upwards = dest->bits == source->bits && y > ySrc;
    for (int i = 0; i < height; ++i) {
        const int row = upwards ? height - 1 - i : i;
        std::memmove(to.bits + std::ptrdiff_t(y + row) * to.stridePx + x,
                     from + std::ptrdiff_t(ySrc + row) * fromStridePx + xSrc,
                     size_t(width) * sizeof(uint32_t));
    }
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    const PIXEL_PLANE* image = SurfaceOf(hdc, nullptr, nullptr, true);
    if (!image || x < 0 || y < 0 || x >= image->widthPx || y >= image->heightPx) {
        return CLR_INVALID;
    }
    BeforePlaneAccess(*image, false);
    return PixelToColour(image->bits[std::ptrdiff_t(y) * image->stridePx + x]);
}
