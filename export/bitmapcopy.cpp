// The "Kopieren als Bitmap" commands: the scope screen drawn afresh from the
// sample buffers into a bitmap that is handed to the clipboard, in the
// screen's colours or in black on white for printing. No measurement texts.
#include "export/bitmapcopy.h"

#include "display/dialog_controls.h"
#include "export/copypicture.h"
#include "platform/win/winapi.h"

namespace {

// The trace width the user chose with the focus buttons, as on the screen
// (not 1 plus one for each of the buttons 2 and 3, which gives 2 for focus 3).
int FocusWidth(HWND hDlg) {
    const bool focus2 = SendDlgItemMessage(hDlg, IDC_FOCUS2, BM_GETCHECK, 0, 0) != 0;
    const bool focus3 = SendDlgItemMessage(hDlg, IDC_FOCUS3, BM_GETCHECK, 0, 0) != 0;
    return focus3 ? 3 : focus2 ? 2 : 1;
}

}  // namespace

void CopyAsBitmap(HWND hDlg, BOOL blackWhite) {
    if (!OpenClipboard(hDlg)) {
        return;  // another program holds the clipboard; nothing is reported
    }
    const HWND panel = GetDlgItem(hDlg, IDC_PANEL);
    const HDC dc = GetDC(panel);
    const HDC memoryDC = CreateCompatibleDC(dc);
    RECT rc = {0, 0, 0, 0};
    GetClientRect(panel, &rc);  // the panel as it is now
    const HBITMAP bitmap = memoryDC ? CreateCompatibleBitmap(dc, rc.right, rc.bottom) : nullptr;

    if (bitmap) {
        EmptyClipboard();
        const HBITMAP previousBitmap = SelectObject(memoryDC, bitmap);
        const int mode = static_cast<int>(SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_GETCURSEL, 0, 0));
        DrawCopyPicture(memoryDC, rc, blackWhite, FocusWidth(hDlg), mode);
        // Out of the DC before the clipboard takes it: from here the
        // clipboard owns the bitmap and the program never deletes it.
        SelectObject(memoryDC, previousBitmap);
        SetClipboardData(CF_BITMAP, bitmap);
    }

    ReleaseDC(panel, dc);
    if (memoryDC) {
        DeleteDC(memoryDC);
    }
    CloseClipboard();
}
