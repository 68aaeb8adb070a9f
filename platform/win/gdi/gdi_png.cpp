// The PNG is encoded in memory by Qt's built-in PNG writer (no image
// plugin, no application object), then written with the system's own calls
// so that a failure gives the system's reason.
#include "platform/win/gdi/gdi_png.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/win/gdi/gdi_surface.h"

namespace {

bool WriteWhole(int fd, const char* data, size_t size) {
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

}  // namespace

BOOL SaveBitmapPng(HBITMAP hBitmap, const char* path, std::string* reason) {
    const QImage* image = BitmapImage(hBitmap);
    if (image == nullptr || image->isNull()) {
        *reason = "not a bitmap";
        return FALSE;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image->convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG")) {
        *reason = "the PNG could not be encoded";
        return FALSE;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return FALSE;
    }
    const bool written = WriteWhole(fd, png.constData(), static_cast<size_t>(png.size()));
    const int writeErrno = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        *reason = std::strerror(written ? errno : writeErrno);
        return FALSE;
    }
    return TRUE;
}
