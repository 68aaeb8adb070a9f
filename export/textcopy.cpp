// The "Kopieren als Text" command: the first 1000 samples of the buffers as
// lines of tab-separated numbers with decimal commas, loaded into the
// dialog's hidden edit control, selected there and copied to the clipboard
// by the control itself; the same table then joins it as HTML, which
// spreadsheets take as numbers in any language.
#include "export/textcopy.h"

#include "display/dialog_controls.h"
#include "export/errorbox.h"
#include "export/htmltable.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"

namespace {

constexpr UINT TEXT_BLOCK_FLAGS = GMEM_FIXED | GMEM_NOCOMPACT | GMEM_ZEROINIT;  // 0x50
constexpr DWORD TEXT_BLOCK_SLACK = 10;  // bytes beyond the table, room for the two NULs
constexpr UINT HTML_BLOCK_FLAGS = GMEM_FIXED | GMEM_ZEROINIT;  // zero-filled: its NUL comes with it

static_assert(TEXT_ROWS * TEXT_LINE_MAX + 2 <= TEXT_BLOCK_SIZE + TEXT_BLOCK_SLACK,
              "the longest table and its two NULs fit the block");

// The HTML form of the text's table in a block of its own, NUL-terminated;
// nullptr when there is no memory for it, and then the text goes alone.
HGLOBAL MakeHtmlTable(const char* text, int length) {
    const int htmlLength = WriteHtmlTable(nullptr, text, length);
    const HGLOBAL hHtml = GlobalAlloc(HTML_BLOCK_FLAGS, DWORD(htmlLength) + 1);
    char* const html = hHtml ? static_cast<char*>(GlobalLock(hHtml)) : nullptr;
    if (!html) {
        if (hHtml) GlobalFree(hHtml);
        return nullptr;
    }
    WriteHtmlTable(html, text, length);
    GlobalUnlock(hHtml);
    return hHtml;
}

// Adds the HTML form to the copy the edit control has just made; the
// clipboard owns the block then (until it is next emptied), or it is freed
// here.
void OfferHtmlTable(HWND hDlg, HGLOBAL hHtml) {
    if (!hHtml) return;
    if (OpenClipboard(hDlg)) {
        if (SetClipboardData(RegisterClipboardFormat(HTML_DOCUMENT_FORMAT_NAME), hHtml)) hHtml = nullptr;
        CloseClipboard();
    }
    if (hHtml) GlobalFree(hHtml);
}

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
    const HGLOBAL hHtml = MakeHtmlTable(block, static_cast<int>(write - block) - 2);
    GlobalUnlock(hBlock);
    GlobalFree(hBlock);

    // The whole text: a "CH 12" table runs to 39 000 characters, past the
    // 32767 that a first-to-32767 selection would keep.
    SendMessage(hEdit, EM_SETSEL, 0, MAKELONG(0, SELECTION_TO_END));
    SendMessage(hEdit, WM_COPY, 0, 0);
    OfferHtmlTable(hDlg, hHtml);
}
