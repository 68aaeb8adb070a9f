// The main dialog "KARVO". Its procedure is the program's event loop: it
// makes the pens and the 10 ms timer when the dialog starts, runs a scan on
// SingleScan and on every tick while AutoScan is on, repaints the scope panel
// when a scan, a channel, a V/div or the focus width changes, starts the
// clipboard copies and the help, and releases what it made once at the end.
#include "app/maindlg.h"

#include "app/about.h"
#include "app/ids.h"
#include "app/karvo.h"
#include "app/noanswer.h"
#include "display/geometry.h"
#include "display/panel.h"
#include "export/bitmapcopy.h"
#include "export/textcopy.h"
#include "link/scope.h"
#include "platform/port/port_card.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"

namespace {

constexpr UINT SCAN_TIMER = 0;        // the dialog's only timer
constexpr UINT SCAN_TIMER_MS = 10;    // AutoScan period, no faster than the system timer
constexpr int FOCUS_WIDTH_BASE = 114; // IDC_FOCUS1..3 minus this: trace width in pixels

constexpr LPCSTR NOT_READY_TEXT = "HM 305 NOT READY\nRFR not lit ...";
constexpr LPCSTR SIMULATION_CAPTION = "KARVO-Scan (Simulation)";  // with the simulated card: never taken for the instrument
constexpr LPCSTR HELP_FILE = "KARVO.HLP";
constexpr LPCSTR ABOUT_DIALOG = "OVER";

// Set once the pens and the timer are given back: WM_CLOSE and WM_DESTROY
// both release, and whichever comes second must find nothing left to do.
bool Released = true;

void CreateTracePens(int widthPx) {
    hPenCh2 = CreatePen(PS_SOLID, widthPx, COLOUR_CH2);
    hPenCh1 = CreatePen(PS_SOLID, widthPx, COLOUR_CH1);
}

void DeleteTracePens() {
    DeleteObject(hPenCh2);
    DeleteObject(hPenCh1);
    hPenCh2 = nullptr;
    hPenCh1 = nullptr;
}

void FillList(HWND hDlg, int id, LPCSTR label) {
    SendDlgItemMessage(hDlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
}

void SelectListRow(HWND hDlg, int id, int row) {
    SendDlgItemMessage(hDlg, id, CB_SETCURSEL, WPARAM(row), 0);
}

// The list's selection as a table row; a list without a selection (which
// the user cannot make) leaves the row as it was, so no table is read
// outside its rows.
int16_t ListRow(HWND hDlg, int id, int rowCount, int16_t current) {
    LRESULT row = SendDlgItemMessage(hDlg, id, CB_GETCURSEL, 0, 0);
    return row >= 0 && row < rowCount ? int16_t(row) : current;
}

BOOL ButtonChecked(HWND hDlg, int id) {
    return SendDlgItemMessage(hDlg, id, BM_GETCHECK, 0, 0) != 0;
}

void InitDialog(HWND hDlg) {
    SetChildFonts(hDlg);
    if (PortCard.kind == PORT_CARD_SIMULATED) {
        SetWindowText(hDlg, SIMULATION_CAPTION);
    }

    // A flat centre line until the first readout.
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        Ch2Samples[i] = SAMPLE_CENTER;
    }
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        Ch1Samples[i] = SAMPLE_CENTER;
    }

    SendDlgItemMessage(hDlg, IDC_FOCUS1, BM_SETCHECK, 1, 0);
    SendDlgItemMessage(hDlg, IDC_AUTOSCAN, BM_SETCHECK, WPARAM(AutoScanOn), 0);
    SendDlgItemMessage(hDlg, IDC_BITBLT, BM_SETCHECK, WPARAM(BitBltOn), 0);

    CreateTracePens(1);
    hPenGrid = CreatePen(PS_SOLID, 1, COLOUR_GRID);

    for (const VOLT_DIV_ROW& row : VoltDivTable) {
        FillList(hDlg, IDC_CH1_VDIV, row.label);
    }
    for (const VOLT_DIV_ROW& row : VoltDivTable) {
        FillList(hDlg, IDC_CH2_VDIV, row.label);
    }
    SelectListRow(hDlg, IDC_CH1_VDIV, Ch1VoltIndex);
    SelectListRow(hDlg, IDC_CH2_VDIV, Ch2VoltIndex);
    for (const TIME_DIV_ROW& row : TimeDivTable) {
        FillList(hDlg, IDC_TIMEDIV, row.label);
    }
    SelectListRow(hDlg, IDC_TIMEDIV, TimeDivIndex);
    for (LPCSTR label : ChannelModeLabels) {
        FillList(hDlg, IDC_CHANNEL, label);
    }
    SelectListRow(hDlg, IDC_CHANNEL, ChannelMode);

    GetClientRect(GetDlgItem(hDlg, IDC_PANEL), &PanelRect);

    SetTimer(hDlg, SCAN_TIMER, SCAN_TIMER_MS, nullptr);
    Released = false;
}

void ReleaseDialog(HWND hDlg, WPARAM result) {
    if (Released) {
        return;
    }
    Released = true;
    KillTimer(hDlg, SCAN_TIMER);
    DeleteTracePens();
    DeleteObject(hPenGrid);
    hPenGrid = nullptr;
    EndDialog(hDlg, int(result));
}

void SetFocusWidth(HWND hDlg, int widthPx) {
    DeleteTracePens();
    CreateTracePens(widthPx);
    RepaintPanel(hDlg);
}

void CopyText(HWND hDlg) {
    Ch1VoltIndex = ListRow(hDlg, IDC_CH1_VDIV, VOLT_DIV_COUNT, Ch1VoltIndex);
    Ch2VoltIndex = ListRow(hDlg, IDC_CH2_VDIV, VOLT_DIV_COUNT, Ch2VoltIndex);
    TimeDivIndex = ListRow(hDlg, IDC_TIMEDIV, TIME_DIV_COUNT, TimeDivIndex);
    CopyAsText(hDlg, VoltDivTable[Ch1VoltIndex].volts, VoltDivTable[Ch2VoltIndex].volts,
               TimeDivTable[TimeDivIndex].seconds);
}

// The command table. Any identifier not named here (the Time/Div list among
// them: changing it only scales the next text copy) does nothing.
void OnCommand(HWND hDlg, WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case IDCANCEL:
    case IDM_EXIT:
        SendMessage(hDlg, WM_CLOSE, wParam, lParam);
        break;
    case IDC_AUTOSCAN:
        AutoScanOn = int16_t(ButtonChecked(hDlg, IDC_AUTOSCAN));
        break;
    case IDC_BITBLT:
        BitBltOn = int16_t(ButtonChecked(hDlg, IDC_BITBLT));
        break;
    case IDC_FOCUS1:
    case IDC_FOCUS2:
    case IDC_FOCUS3:
        SetFocusWidth(hDlg, int(wParam) - FOCUS_WIDTH_BASE);
        break;
    case IDC_CH1_VDIV:
    case IDC_CH2_VDIV:
    case IDC_CHANNEL:
        if (HIWORD(uintptr_t(lParam)) == CBN_SELCHANGE) {
            RepaintPanel(hDlg);
        }
        break;
    case IDC_SINGLESCAN:
        if (AcquireScan()) {
            RepaintPanel(hDlg);
            TellIfNoAnswer(NO_ANSWER_SCAN);
        } else {
            ShowErrorBox(NOT_READY_TEXT);
        }
        break;
    case IDC_RESET:
        if (!AcquireReset()) {
            ShowErrorBox(NOT_READY_TEXT);
        } else {
            TellIfNoAnswer(NO_ANSWER_RESET);
        }
        break;
    case IDM_ABOUT:
        RunDialog(hDlg, AboutDlgProc, ABOUT_DIALOG);
        break;
    case IDM_HELP_CONTENTS:
        // A missing help document is the help viewer's business, not ours.
        WinHelp(hDlg, HELP_FILE, HELP_CONTENTS, 0);
        break;
    case IDM_COPY_TEXT:
        CopyText(hDlg);
        break;
    case IDM_COPY_BITMAP:
        CopyAsBitmap(hDlg, FALSE);
        break;
    case IDM_COPY_BITMAP_BW:
        CopyAsBitmap(hDlg, TRUE);
        break;
    default:
        break;
    }
}

// A dark RFR lamp is silent: it simply means nothing new to show. An
// instrument that lit it and then did not answer would hold the window for
// both waits on every tick: AutoScan lets go of it (its box cleared) and
// says so. No scan runs behind a box of the program, whose modal loop
// still delivers the ticks: the user answers the box first.
void OnTimer(HWND hDlg) {
    if (AutoScanOn == 0 || IsErrorBoxUp()) {
        return;
    }
    if (AcquireScan()) {
        RepaintPanel(hDlg);
        if (LastRequestTimedOut()) {
            AutoScanOn = 0;
            SendDlgItemMessage(hDlg, IDC_AUTOSCAN, BM_SETCHECK, 0, 0);
            TellIfNoAnswer(NO_ANSWER_AUTOSCAN);
        }
    }
}

}  // namespace

void RepaintPanel(HWND hDlg) {
    HWND hPanel = GetDlgItem(hDlg, IDC_PANEL);
    InvalidateRect(hPanel, nullptr, FALSE);
    UpdateWindow(hPanel);
}

BOOL MainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(hDlg);
        return TRUE;
    case WM_COMMAND:
        OnCommand(hDlg, wParam, lParam);
        return FALSE;
    case WM_TIMER:
        OnTimer(hDlg);
        return FALSE;
    case WM_DRAWITEM:
        PaintPanel(hDlg, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return FALSE;
    case WM_CLOSE:
    case WM_DESTROY:
        ReleaseDialog(hDlg, wParam);
        return TRUE;
    default:
        return FALSE;
    }
}
