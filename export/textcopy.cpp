// The "Kopieren als Text" command: the first 1000 samples of the buffers as
// lines of tab-separated numbers with decimal commas, loaded into the
// dialog's hidden edit control, selected there and copied to the clipboard
// by the control itself.
#include "export/textcopy.h"

#include "app/ids.h"
#include "display/cformat.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"

namespace {

constexpr UINT TEXT_BLOCK_FLAGS = GMEM_FIXED | GMEM_NOCOMPACT | GMEM_ZEROINIT;  // 0x50
constexpr DWORD TEXT_BLOCK_SLACK = 10;  // bytes beyond the table, room for the two NULs
constexpr int LINE_BUFFER_SIZE = 256;   // characters, terminator included
constexpr char CR = 13;
constexpr char LF = 10;
constexpr WORD SELECTION_TO_END = 0xFFFF;  // -1 as a 16-bit end: the whole text

// Time of sample r in milliseconds. The instrument's 1024 samples span
// 10.24 divisions over 1023 intervals; the factors are applied in this
// order (1023, 10 and 1000 as exact single-precision constants).
double SampleTimeMs(int r, double secondsPerDiv) {
    return r / static_cast<double>(1023.0f) * secondsPerDiv * static_cast<double>(10.0f) *
           static_cast<double>(1000.0f) * 1.024;
}

// One line of the table for row r in the given channel mode; "CH 12" and
// anything unknown give both channels.
int FormatTableLine(char* line, int mode, double t, double a, double b) {
    switch (mode) {
    case CHANNEL_MODE_CH1:
        return FormatCNumbers(line, LINE_BUFFER_SIZE, "%g\t%g%c%c", t, a, CR, LF);
    case CHANNEL_MODE_CH2:
        return FormatCNumbers(line, LINE_BUFFER_SIZE, "%g\t%g%c%c", t, b, CR, LF);
    default:
        return FormatCNumbers(line, LINE_BUFFER_SIZE, "%g\t%g\t%g%c%c", t, a, b, CR, LF);
    }
}

// What ShowErrorBox shows; called directly as export/ sits below app/.
void ShowNoMemory() {
    MessageBox(GetActiveWindow(), "No Memory", "KARVO-Scan", MB_ICONHAND);
}

}  // namespace

void CopyAsText(HWND hDlg, double ch1VoltsPerDiv, double ch2VoltsPerDiv, double secondsPerDiv) {
    const HGLOBAL hBlock = GlobalAlloc(TEXT_BLOCK_FLAGS, TEXT_BLOCK_SIZE + TEXT_BLOCK_SLACK);
    if (!hBlock) {
        ShowNoMemory();
        return;
    }
    char* const block = static_cast<char*>(GlobalLock(hBlock));
    if (!block) {
        GlobalFree(hBlock);
        ShowNoMemory();
        return;
    }
    char* write = block;

    const int mode = static_cast<int16_t>(SendDlgItemMessage(hDlg, IDC_CHANNEL, CB_GETCURSEL, 0, 0));
    const HWND hEdit = GetDlgItem(hDlg, IDC_EXPORT_EDIT);
    SetWindowText(hEdit, "");

    for (int r = 0; r < TEXT_ROWS; ++r) {
        const double a = SampleToVolts(Ch1Samples[r], ch1VoltsPerDiv);
        const double b = SampleToVolts(Ch2Samples[r], ch2VoltsPerDiv);
        char line[LINE_BUFFER_SIZE];
        const int length = FormatTableLine(line, mode, SampleTimeMs(r, secondsPerDiv), a, b);
        // Decimal commas for the spreadsheets of the instrument's users.
        for (int k = 0; k < length && k < LINE_BUFFER_SIZE - 1; ++k) {
            *write++ = line[k] == '.' ? ',' : line[k];
        }
    }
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
