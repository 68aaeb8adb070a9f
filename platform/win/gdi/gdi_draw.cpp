// The drawing calls: Rectangle, Polyline, PatBlt, BitBlt and GetPixel on
// whatever image a DC draws on. Pixels are written with the exact colours
// asked for, never blended; everything is clipped to the image.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win/gdi/gdi_line.h"
#include "platform/win/gdi/gdi_table.h"
#include "platform/win/winapi.h"

namespace {

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;  // GetPixel outside the surface

PIXEL_PLANE PlaneOf(QImage* image) {
    PIXEL_PLANE plane;
    plane.bits = reinterpret_cast<uint32_t*>(image->bits());
    plane.stridePx = int(image->bytesPerLine() / sizeof(uint32_t));
    plane.widthPx = image->width();
    plane.heightPx = image->height();
    return plane;
}

// Fills [left, right) x [top, bottom), clipped to the image.
void FillPixels(QImage* image, int left, int top, int right, int bottom, uint32_t pixel) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image->width());
    bottom = std::min(bottom, image->height());
    if (left >= right || top >= bottom) {
        return;
    }
    const PIXEL_PLANE plane = PlaneOf(image);
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = plane.bits + std::ptrdiff_t(y) * plane.stridePx;
        std::fill(row + left, row + right, pixel);
    }
}

// The DC's image, nullptr for a bad DC.
QImage* SurfaceOf(HDC hdc, GDI_DC** dcOut = nullptr) {
    GDI_DC* dc = FindGdiDc(hdc);
    if (dcOut) {
        *dcOut = dc;
    }
    return dc && dc->surface && !dc->surface->isNull() ? dc->surface : nullptr;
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
    GDI_DC* dc = nullptr;
    QImage* image = SurfaceOf(hdc, &dc);
    if (!image) {
        return FALSE;
    }
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    const GDI_OBJECT* brush = FindGdiObject(dc->brush, GDI_BRUSH);
    const GDI_OBJECT* pen = FindGdiObject(dc->pen, GDI_PEN);
    if (brush && !brush->isNull) {
        FillPixels(image, left, top, right, bottom, ColourToPixel(brush->colour));
    }
    if (pen && !pen->isNull) {
        // The outline lies inside the rectangle, one pen width deep.
        const int w = pen->penWidthPx;
        const uint32_t pixel = ColourToPixel(pen->colour);
        FillPixels(image, left, top, right, std::min(top + w, bottom), pixel);
        FillPixels(image, left, std::max(bottom - w, top), right, bottom, pixel);
        FillPixels(image, left, top, std::min(left + w, right), bottom, pixel);
        FillPixels(image, std::max(right - w, left), top, right, bottom, pixel);
    }
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    GDI_DC* dc = nullptr;
    QImage* image = SurfaceOf(hdc, &dc);
    if (!image || !points || count < 2) {
        return FALSE;
    }
    const GDI_OBJECT* pen = FindGdiObject(dc->pen, GDI_PEN);
    if (!pen || pen->isNull) {
        return TRUE;
    }
    if (pen->penWidthPx == 1) {
        DrawThinPolyline(PlaneOf(image), points, count, ColourToPixel(pen->colour));
    } else {
        DrawWidePolyline(PlaneOf(image), points, count, pen->penWidthPx, ColourToPixel(pen->colour));
    }
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    GDI_DC* dc = nullptr;
    QImage* image = SurfaceOf(hdc, &dc);
    if (!image || rop != PATCOPY) {
        return FALSE;
    }
    // A negative extent reaches left of x or above y.
    const int left = std::min(x, x + width);
    const int top = std::min(y, y + height);
    const GDI_OBJECT* brush = FindGdiObject(dc->brush, GDI_BRUSH);
    if (brush && !brush->isNull) {
        FillPixels(image, left, top, left + std::abs(width), top + std::abs(height),
                   ColourToPixel(brush->colour));
    }
    return TRUE;
}

BOOL BitBlt(HDC hdcDest, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
            DWORD rop) {
    QImage* dest = SurfaceOf(hdcDest);
    QImage* source = SurfaceOf(hdcSrc);
    if (!dest || !source || rop != SRCCOPY) {
        return FALSE;
    }
    ClipCopyAxis(&x, &xSrc, &width, dest->width(), source->width());
    ClipCopyAxis(&y, &ySrc, &height, dest->height(), source->height());
    if (width <= 0 || height <= 0) {
        return TRUE;
    }
    const PIXEL_PLANE to = PlaneOf(dest);
    const auto* from = reinterpret_cast<const uint32_t*>(source->constBits());
    const std::ptrdiff_t fromStridePx = source->bytesPerLine() / std::ptrdiff_t(sizeof(uint32_t));
    // Within one image, rows are copied in the order that reads each source
    // row before it is overwritten.
    const bool upwards = dest == source && y > ySrc;
    for (int i = 0; i < height; ++i) {
        const int row = upwards ? height - 1 - i : i;
        std::memmove(to.bits + std::ptrdiff_t(y + row) * to.stridePx + x,
                     from + std::ptrdiff_t(ySrc + row) * fromStridePx + xSrc,
                     size_t(width) * sizeof(uint32_t));
    }
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    const QImage* image = SurfaceOf(hdc);
    if (!image || x < 0 || y < 0 || x >= image->width() || y >= image->height()) {
        return CLR_INVALID;
    }
    return PixelToColour(reinterpret_cast<const uint32_t*>(image->constScanLine(y))[x]);
}
