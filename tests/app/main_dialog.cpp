// What WinMain does around the main dialog, without running it modally.
#include "tests/app/main_dialog.h"

#include "app/karvo.h"
#include "display/panel.h"
#include "link/ppi.h"
#include "platform/win/resource.h"
#include "platform/win/testing.h"
#include "platform/win/winapi.h"
#include "res/resources.h"
#include "signal/samples.h"

namespace {

// The three arrays have static storage, so the global pointers PrepareMainDialog sets on them stay
// valid until ReleaseMainDialog unsets them. Each opened dialog gets the same arrays, so two
// dialogs open at once would share their samples.
uint16_t DialogCh1[SAMPLE_COUNT];
uint16_t DialogCh2[SAMPLE_COUNT];
POINT DialogPoints[SAMPLE_COUNT];

}  // namespace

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

void PrepareMainDialog() {
    ResetProgramState();
    FillSamples(DialogCh1, 0);
    FillSamples(DialogCh2, 0);
    Ch1Samples = DialogCh1;
    Ch2Samples = DialogCh2;
    TracePoints = DialogPoints;
    hDialogFont = CreateFont(12, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "helv");
}

void ReleaseMainDialog() {
    DeleteObject(hDialogFont);
    hDialogFont = nullptr;
    Ch1Samples = nullptr;
    Ch2Samples = nullptr;
    TracePoints = nullptr;
}

HWND OpenMainDialog(DLGPROC dialogProc) {
    // CreateDialog sends WM_INITDIALOG before it returns, so the selections, the buffers and the
    // font have to be in place first.
    PrepareMainDialog();
    const HWND hDlg = CreateDialog(hAppInstance, "KARVO", nullptr, dialogProc);
    if (!hDlg) {
        ReleaseMainDialog();
    }
    return hDlg;
}

void CloseMainDialog(HWND hDlg) {
    // A test may have destroyed the dialog itself; then only the release is left to do. The font
    // goes after the window whose controls use it.
    if (hDlg && IsWindow(hDlg)) {
        DestroyWindow(hDlg);
    }
    ReleaseMainDialog();
}

void FillSamples(uint16_t* samples, uint16_t raw) {
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        samples[i] = raw;
    }
}
