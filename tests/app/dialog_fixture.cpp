// The watcher and the fixture behind the main dialog tests.
#include "tests/app/dialog_fixture.h"

#include "app/ids.h"
#include "app/karvo.h"
#include "app/maindlg.h"
#include "link/ppi.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"

// Runs the main dialog under a watcher that counts full repaints and timer ticks in the global
// Watch, then passes every message on to MainDlgProc. SetUp scripts and installs the recording
// card before it creates the dialog, then clears the counts and the port log. TearDown copes with
// a dialog that was never created or that the test has already destroyed.
DIALOG_WATCH Watch;

BOOL WatchedMainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM &&
        (reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->itemAction & ODA_DRAWENTIRE) != 0) {
        ++Watch.drawEntire;
    }
    if (message == WM_TIMER) {
        ++Watch.timerTicks;
        if (Watch.onTimer) {
            Watch.onTimer(hDlg);
        }
    }
    return MainDlgProc(hDlg, message, wParam, lParam);
}

void MainDialogTest::SetUp() {
    PrepareMainDialog();
    hInstance = hAppInstance;
    AnswerNotReady();
    port.Install();

    // A fresh object also drops a leftover onTimer, which Reset would keep.
    Watch = DIALOG_WATCH{};
    gdiBeforeDialog = LiveGdiObjectCount();
    hDlg = CreateDialog(hInstance, "KARVO", nullptr, WatchedMainDlgProc);
    ASSERT_NE(hDlg, nullptr);
    // Let the first showing paint before a test starts counting.
    PumpMessages(20);
    Watch.Reset();
    port.log.clear();
}

void MainDialogTest::TearDown() {
    // Watch outlives the fixture, so a callback that captured the test must not fire once teardown
    // begins.
    Watch.onTimer = nullptr;
    if (hDlg && IsWindow(hDlg)) {
        DestroyWindow(hDlg);
    }
    RestorePortAndClock();
    ReleaseMainDialog();
    SetMessageBoxAutoClose(false);
}

HWND MainDialogTest::Item(int id) const { return GetDlgItem(hDlg, id); }

void MainDialogTest::Command(int id, WORD notification) {
    SendMessage(hDlg, WM_COMMAND, WPARAM(id), MAKELONG(0, notification));
}

void MainDialogTest::AnswerNotReady() {
    port.portCScript = {0x00};
    port.portCNext = 0;
}

void MainDialogTest::AnswerReadyForScan() {
    port.portCScript = {STATUS_RFR, 0x00};
    port.portCNext = 0;
}

void MainDialogTest::AnswerReadyForReset() {
    port.portCScript = {STATUS_RFR};
    port.portCNext = 0;
}

void MainDialogTest::Select(int id, int row) {
    SendDlgItemMessage(hDlg, id, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// Relies on consecutive button ids: width 3 clicks IDC_FOCUS1 + 2.
void MainDialogTest::ChooseFocus(int widthPx) { ClickControl(Item(IDC_FOCUS1 + widthPx - 1)); }

// Compares totals, so a GDI object the test itself still holds also makes this false.
bool MainDialogTest::Released() const { return LiveGdiObjectCount() == gdiBeforeDialog; }
