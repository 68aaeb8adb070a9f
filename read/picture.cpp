// The picture is drawn into a memory DC's bitmap with the bitmap copy's own
// drawing and saved from there; no window and no display are involved. The
// file is made beside the picture's name and renamed into place when whole
// (read/wholefile).
#include "read/picture.h"

#include "export/copypicture.h"
#include "platform/win/gdi/gdi_png.h"
#include "platform/win/winapi.h"
#include "read/wholefile.h"

namespace {

constexpr const char* PICTURE_WHAT = "PNG";

// Saves the bitmap at path, whole or not at all.
bool SaveWholePng(HBITMAP bitmap, const std::string& path, std::string* message) {
    WHOLE_FILE file;
    if (!BeginWholeFile(PICTURE_WHAT, path, &file, message)) {
        return false;
    }
    std::string reason;
    if (SaveBitmapPng(bitmap, file.partial.c_str(), &reason) == FALSE) {
        AbandonWholeFile(&file);
    } else if (FinishWholeFile(&file, &reason)) {
        return true;
    }
    *message = WholeFileMessage(PICTURE_WHAT, path, reason);
    return false;
}

}  // namespace

bool CheckFramePicture(const std::string& path, std::string* message) {
    return CheckWholeFile(PICTURE_WHAT, path, message);
}

bool WriteFramePicture(const READ_OPTIONS& options, const std::string& path, std::string* message) {
    const HDC memoryDC = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = memoryDC ? CreateCompatibleBitmap(memoryDC, PICTURE_WIDTH_PX, PICTURE_HEIGHT_PX) : nullptr;
    *message = WholeFileMessage(PICTURE_WHAT, path, "no memory for the picture");
    bool saved = false;
    if (bitmap) {
        const HBITMAP previous = SelectObject(memoryDC, bitmap);
        const RECT rc = {0, 0, PICTURE_WIDTH_PX, PICTURE_HEIGHT_PX};
        DrawCopyPicture(memoryDC, rc, options.blackWhite ? TRUE : FALSE, options.focus, options.channelMode);
        SelectObject(memoryDC, previous);
        saved = SaveWholePng(bitmap, path, message);
        DeleteObject(bitmap);
    }
    if (memoryDC) {
        DeleteDC(memoryDC);
    }
    return saved;
}
