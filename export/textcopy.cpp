// The "Kopieren als Text" command: the first 1000 samples of the buffers as
// lines of tab-separated numbers with decimal commas, loaded into the
// dialog's hidden edit control, selected there and copied to the clipboard
// by the control itself.
#include "export/textcopy.h"

#include "display/dialog_controls.h"
#include "export/errorbox.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"

namespace {

constexpr UINT TEXT_BLOCK_FLAGS = GMEM_FIXED | GMEM_NOCOMPACT | GMEM_ZEROINIT;  // 0x50
constexpr DWORD TEXT_BLOCK_SLACK = 10;  // bytes beyond the table, room for the two NULs

static_assert(TEXT_ROWS * TEXT_LINE_MAX + 2 <= TEXT_BLOCK_SIZE + TEXT_BLOCK_SLACK,
              "the longest table and its two NULs fit the block");

}  // namespace

void CopyAsText(HWND hDlg, double ch1VoltsPerDiv, double ch2VoltsPerDiv, double secondsPerDiv) {
    const HGLOBAL hBlock = GlobalAlloc(TEXT_BLOCK_FLAGS, TEXT_BLOCK_SIZE + TEXT_BLOCK_SLACK);
    if (!hBlock) {
        ShowErrorBox("No Memory");
        return;
    }
    char* const block = static_cast<char*>(GlobalLock(hBlock));
    if (!block) {
        GlobalFree(hBlock);
        ShowErrorBox("No Memory");
        return;
    }
    char* write = block;

    const int mode = static_cast<int16_t>(SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_GETCURSEL, 0, 0));
    const HWND hEdit = GetDlgItem(hDlg, IDC_EXPORT_EDIT);
    SetWindowText(hEdit, "");

    TEXT_TABLE_SCALE scale;
    PrepareTextTable(&scale, ch1VoltsPerDiv, ch2VoltsPerDiv, secondsPerDiv);
    write += WriteTextTable(write, scale, mode, Ch1Samples, Ch2Samples);
    *write++ = '\0';
    *write++ = '\0';

    SetWindowText(hEdit, block);
    GlobalUnlock(hBlock);
    GlobalFree(hBlock);

    // The whole text: a "CH 12" table runs to 39 000 characters, past the
    // 32767 that a first-to-32767 selection would keep.
    SendMessage(hEdit, EM_SETSEL, 0, MAKELONG(0, SELECTION_TO_END));
    SendMessage(hEdit, WM_COPY, 0, 0);
}
