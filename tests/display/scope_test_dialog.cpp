// The test dialog: a template with the controls that painting and copying
// read, and a procedure that makes the pens, fills the lists and calls
// PaintPanel on WM_DRAWITEM, as the main dialog does.
#include "tests/display/scope_test_dialog.h"

#include "app/ids.h"
#include "display/panel.h"
#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "signal/samples.h"

// Runs a small dialog whose state lives in globals shared with the painting code: sample and point
// pointers, three pens and PanelRect. CreateScopeTestDialog sets the pointers and samples first,
// since WM_INITDIALOG arrives while CreateDialog is still running and later paints rely on them. A
// list or focus change comes in as WM_COMMAND, which invalidates the panel; the repaint returns to
// the same procedure as WM_DRAWITEM and goes on to PaintPanel. Because the globals are shared, one
// dialog must be destroyed before the next is made.
uint16_t ScopeTestCh1[1024];
uint16_t ScopeTestCh2[1024];

namespace {

POINT ScopeTestPoints[1024];

constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
constexpr DWORD LIST = CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_DISABLENOSCROLL;

// Positions and sizes of the main dialog, in dialog units.
const CONTROL_TEMPLATE ScopeTestControls[] = {
    {IDC_EXPORT_EDIT, "EDIT",
     CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
         ES_AUTOHSCROLL,
     "", 416, 8, 132, 248},
    {IDC_TIMEDIV, "COMBOBOX", LIST, "", 4, 240, 36, 64},
    {IDC_CHANNEL, "COMBOBOX", LIST, "", 44, 240, 36, 64},
    {IDC_CH1_VDIV, "COMBOBOX", LIST, "", 84, 240, 36, 64},
    {IDC_CH2_VDIV, "COMBOBOX", LIST, "", 124, 240, 36, 64},
    {IDC_RMS_LABEL, "STATIC", CHILD | SS_LEFT | WS_GROUP, "", 4, 4, 88, 12},
    {IDC_MEAN_LABEL, "STATIC", CHILD | SS_LEFT | WS_GROUP, "", 92, 4, 88, 12},
    {-1, "STATIC", CHILD | SS_LEFT | WS_GROUP, "Focus:", 284, 4, 24, 12},
    {IDC_FOCUS1, "BUTTON", CHILD | BS_AUTORADIOBUTTON, "&1", 311, 3, 16, 12},
    {IDC_FOCUS2, "BUTTON", CHILD | BS_AUTORADIOBUTTON, "&2", 327, 3, 16, 12},
    {IDC_FOCUS3, "BUTTON", CHILD | BS_AUTORADIOBUTTON, "&3", 343, 3, 16, 12},
    {IDC_HIDDEN_FRAME, "STATIC", CHILD | SS_LEFT | WS_BORDER | WS_GROUP, "", 236, 304, 212, 8},
    {IDC_PANEL, "BUTTON", CHILD | BS_OWNERDRAW, "Button", 4, 16, 356, 212},
};

// The dialog is 364 by 258 units, so the edit at x 416 and the frame at y 304 lie outside it: they
// exist and hold text but are clipped from view.
const DIALOG_TEMPLATE ScopeTestTemplate = {
    "SCOPETEST",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
    37, 35, 364, 258,
    "Scope test",
    nullptr,
    8, "MS Sans Serif",
    ScopeTestControls,
    static_cast<int>(sizeof ScopeTestControls / sizeof ScopeTestControls[0]),
};
const DIALOG_TEMPLATE* const ScopeTestDialogs[] = {&ScopeTestTemplate};
const MODULE_RESOURCES ScopeTestResources = {"SCOPETEST", ScopeTestDialogs, 1, nullptr, 0};

// Replaces both trace pens, freeing the old ones so that focus changes do not pile up GDI objects.
// The null tests cover the first call. A COLORREF keeps red in its low byte, so 0x0000FF is red.
void MakeTracePens(int width) {
    if (hPenCh2) DeleteObject(hPenCh2);
    if (hPenCh1) DeleteObject(hPenCh1);
    hPenCh2 = CreatePen(PS_SOLID, width, 0x0000FF);
    hPenCh1 = CreatePen(PS_SOLID, width, 0x00FF00);
}

// Without CBS_SORT the rows stay in table order, so a row number is also a table index.
// CB_SETCURSEL sends no CBN_SELCHANGE, so filling causes no repaint.
void FillList(HWND hDlg, int id, int count, LPCSTR (*label)(int), int selected) {
    for (int row = 0; row < count; ++row) {
        SendDlgItemMessage(hDlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label(row)));
    }
    SendDlgItemMessage(hDlg, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

BOOL ScopeTestDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // BM_SETCHECK sends no click, so the pens of width 1 have to be made separately below.
        SendDlgItemMessage(hDlg, IDC_FOCUS1, BM_SETCHECK, 1, 0);
        MakeTracePens(1);
        hPenGrid = CreatePen(PS_SOLID, 1, 0x808080);
        const auto volts = [](int row) { return VoltDivTable[row].label; };
        FillList(hDlg, IDC_CH1_VDIV, VOLT_DIV_COUNT, volts, 3);
        FillList(hDlg, IDC_CH2_VDIV, VOLT_DIV_COUNT, volts, 3);
        FillList(hDlg, IDC_TIMEDIV, TIME_DIV_COUNT, [](int row) { return TimeDivTable[row].label; }, 4);
        FillList(hDlg, IDC_CHANNEL, CHANNEL_MODE_COUNT, [](int row) { return ChannelModeLabels[row]; }, 0);
        GetClientRect(GetDlgItem(hDlg, IDC_PANEL), &PanelRect);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = static_cast<int>(LOWORD(wParam));
        if (id >= IDC_FOCUS1 && id <= IDC_FOCUS3) {
            // Relies on consecutive button ids: IDC_FOCUS3 gives 2 + 1 = 3.
            MakeTracePens(id - IDC_FOCUS1 + 1);
            RepaintScopePanel(hDlg);
        } else if ((id == IDC_CHANNEL || id == IDC_CH1_VDIV || id == IDC_CH2_VDIV) &&
                   HIWORD(static_cast<uintptr_t>(lParam)) == CBN_SELCHANGE) {
            RepaintScopePanel(hDlg);
        }
        return FALSE;
    }
    case WM_DRAWITEM:
        PaintPanel(hDlg, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return FALSE;
    case WM_DESTROY:
        DeleteObject(hPenCh2);
        DeleteObject(hPenCh1);
        DeleteObject(hPenGrid);
        // Cleared so that the next dialog's MakeTracePens does not delete stale handles.
        hPenCh2 = hPenCh1 = hPenGrid = nullptr;
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void FillSamples(uint16_t* samples, uint16_t raw) {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        samples[i] = raw;
    }
}

HWND CreateScopeTestDialog() {
    Ch1Samples = ScopeTestCh1;
    Ch2Samples = ScopeTestCh2;
    TracePoints = ScopeTestPoints;
    FillSamples(ScopeTestCh1, SAMPLE_CENTER);
    FillSamples(ScopeTestCh2, SAMPLE_CENTER);
    BitBltOn = 1;
    const HINSTANCE hInstance = RegisterModule(&ScopeTestResources);
    return CreateDialog(hInstance, "SCOPETEST", nullptr, ScopeTestDlgProc);
}

void DestroyScopeTestDialog(HWND hDlg) {
    DestroyWindow(hDlg);
}

// UpdateWindow paints before it returns instead of waiting for the message loop, so a caller can
// read the new picture straight away.
void RepaintScopePanel(HWND hDlg) {
    const HWND panel = GetDlgItem(hDlg, IDC_PANEL);
    InvalidateRect(panel, nullptr, FALSE);
    UpdateWindow(panel);
}

void ChooseScopeList(HWND hDlg, int id, int row) {
    ChooseListItem(GetDlgItem(hDlg, id), row);
}

// The reverse of the WM_COMMAND mapping; width must be 1 to 3, as other values address other
// controls.
void ChooseScopeFocus(HWND hDlg, int width) {
    ClickControl(GetDlgItem(hDlg, IDC_FOCUS1 + width - 1));
}
