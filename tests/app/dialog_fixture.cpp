// The watcher and the fixture behind the main dialog tests.
#include "tests/app/dialog_fixture.h"

#include "app/ids.h"
#include "app/karvo.h"
#include "app/maindlg.h"
#include "display/panel.h"
#include "link/ppi.h"
#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "res/resources.h"
#include "signal/samples.h"

DIALOG_WATCH Watch;

namespace {

uint16_t TestCh1[SAMPLE_COUNT];
uint16_t TestCh2[SAMPLE_COUNT];
POINT TestPoints[SAMPLE_COUNT];

}  // namespace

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

void ResetProgramState() {
    TimeDivIndex = 4;
    Ch1VoltIndex = 3;
    Ch2VoltIndex = 3;
    ChannelMode = 0;
    AutoScanOn = 0;
    BitBltOn = 1;
    PpiBase = PPI_DEFAULT_BASE;
    PortAShadow = 0;
    hAppInstance = RegisterModule(&KarvoResources);
    ClearMessageBoxLog();
    ClearWinHelpLog();
    SetMessageBoxAutoClose(true, 0);
}

void MainDialogTest::SetUp() {
    ResetProgramState();
    hInstance = hAppInstance;
    Ch1Samples = TestCh1;
    Ch2Samples = TestCh2;
    TracePoints = TestPoints;
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        TestCh1[i] = 0;
        TestCh2[i] = 0;
    }
    hDialogFont = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
    AnswerNotReady();
    port.Install();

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
    Watch.onTimer = nullptr;
    if (hDlg && IsWindow(hDlg)) {
        DestroyWindow(hDlg);
    }
    RestorePortAndClock();
    DeleteObject(hDialogFont);
    hDialogFont = nullptr;
    Ch1Samples = nullptr;
    Ch2Samples = nullptr;
    TracePoints = nullptr;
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

bool MainDialogTest::Released() const { return LiveGdiObjectCount() == gdiBeforeDialog; }
