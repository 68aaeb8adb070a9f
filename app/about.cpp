// The about box "OVER", run over the main dialog by "Info über...": it
// closes by OK, by Escape and by the system menu's Close.
#include "app/about.h"

#include "app/karvo.h"
#include "platform/win/winapi.h"

BOOL AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetChildFonts(hDlg);
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            SendMessage(hDlg, WM_CLOSE, wParam, lParam);
        }
        return FALSE;
    case WM_CLOSE:
    case WM_DESTROY:
        EndDialog(hDlg, int(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}
