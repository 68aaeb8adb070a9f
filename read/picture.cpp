// The picture is drawn into a memory DC's bitmap with the bitmap copy's own
// drawing and saved from there; no window and no display are involved. A
// file is written under a name of its own beside the picture's and renamed
// into place when whole, so a full disk leaves no torn PNG, and an earlier
// picture of that name stays until the new one is whole.
#include "read/picture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "export/copypicture.h"
#include "platform/text/quote.h"
#include "platform/win/gdi/gdi_png.h"
#include "platform/win/winapi.h"

namespace {

// Saves the bitmap at path, whole or not at all.
bool SaveWholePng(HBITMAP bitmap, const std::string& path, std::string* reason) {
    struct stat status {};
    const bool plainFile = stat(path.c_str(), &status) == 0 ? S_ISREG(status.st_mode) : errno == ENOENT;
    std::string partial = path + ".partial-XXXXXX";
    const int fd = plainFile ? mkstemp(partial.data()) : -1;
    if (fd < 0) {
        // A pipe or a device, or a folder that takes no new file: straight there.
        const bool saved = SaveBitmapPng(bitmap, path.c_str(), reason) != FALSE;
        if (!saved && plainFile) {
            unlink(path.c_str());
        }
        return saved;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as an ordinary new file, not mkstemp's 0600
    close(fd);
    bool saved = SaveBitmapPng(bitmap, partial.c_str(), reason) != FALSE;
    if (saved && rename(partial.c_str(), path.c_str()) != 0) {
        *reason = std::strerror(errno);
        saved = false;
    }
    if (!saved) {
        unlink(partial.c_str());
    }
    return saved;
}

}  // namespace

bool WriteFramePicture(const READ_OPTIONS& options, const std::string& path, std::string* message) {
    const HDC memoryDC = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = memoryDC ? CreateCompatibleBitmap(memoryDC, PICTURE_WIDTH_PX, PICTURE_HEIGHT_PX) : nullptr;
    std::string reason = "no memory for the picture";
    bool saved = false;
    if (bitmap) {
        const HBITMAP previous = SelectObject(memoryDC, bitmap);
        const RECT rc = {0, 0, PICTURE_WIDTH_PX, PICTURE_HEIGHT_PX};
        DrawCopyPicture(memoryDC, rc, options.blackWhite ? TRUE : FALSE, options.focus, options.channelMode);
        SelectObject(memoryDC, previous);
        saved = SaveWholePng(bitmap, path, &reason);
        DeleteObject(bitmap);
    }
    if (memoryDC) {
        DeleteDC(memoryDC);
    }
    if (!saved) {
        *message = "cannot write the PNG " + QuotedName(path) + ": " + reason;
    }
    return saved;
}
