// The picture is drawn into a memory DC's bitmap with the bitmap copy's own
// drawing and saved from there; no window and no display are involved.
#include "read/picture.h"

#include "export/copypicture.h"
#include "platform/text/quote.h"
#include "platform/win/gdi/gdi_png.h"
#include "platform/win/winapi.h"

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
        saved = SaveBitmapPng(bitmap, path.c_str(), &reason) != FALSE;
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
