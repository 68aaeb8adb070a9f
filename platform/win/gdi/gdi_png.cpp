// The PNG is encoded in memory by libpng at its fastest compression (the
// picture is a few flat colours, which compress well at any level), then
// written with the system's own calls so that a failure gives the system's
// reason.
#include "platform/win/gdi/gdi_png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/win/gdi/gdi_surface.h"

namespace {

bool WriteWhole(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void AppendEncoded(png_structp png, png_bytep data, size_t size) {
    auto* encoded = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool kept = true;
    try {
        encoded->insert(encoded->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        kept = false;
    }
    if (!kept) {
        png_error(png, "no memory for the PNG");  // back to EncodePng
    }
}

void FlushNothing(png_structp) {}

// Encodes the plane as an 8-bit RGB PNG. libpng reports its errors by a
// long jump back here, so nothing in this frame has a destructor; the
// pixels go in as they lie (0xFFRRGGBB is B, G, R, filler in memory).
bool EncodePng(const PIXEL_PLANE& plane, std::vector<uint8_t>* encoded) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, encoded, AppendEncoded, FlushNothing);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(plane.widthPx), png_uint_32(plane.heightPx), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < plane.heightPx; ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(plane.bits + std::ptrdiff_t(y) * plane.stridePx));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

BOOL SaveBitmapPng(HBITMAP hBitmap, const char* path, std::string* reason) {
    PIXEL_PLANE plane;
    if (!BitmapPixels(hBitmap, &plane) || !plane.bits) {
        *reason = "not a bitmap";
        return FALSE;
    }
    std::vector<uint8_t> png;
    png.reserve(size_t(plane.widthPx) * size_t(plane.heightPx) / 8);
    if (!EncodePng(plane, &png)) {
        *reason = "the PNG could not be encoded";
        return FALSE;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return FALSE;
    }
    const bool written = WriteWhole(fd, png.data(), png.size());
    const int writeErrno = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        *reason = std::strerror(written ? errno : writeErrno);
        return FALSE;
    }
    return TRUE;
}
