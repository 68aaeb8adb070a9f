// The main dialog as the tests run it: made modeless from the program's own
// template "KARVO" with MainDlgProc behind a thin watcher that counts full
// repaints and timer ticks, over buffers of the test's own and a recording
// card in the port seam. The panel, copy and karvo-read tests paint and copy
// from this dialog too.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "platform/win/wintypes.h"
#include "tests/app/main_dialog.h"
#include "tests/link/recording_port.h"

// What the watcher saw since the last Reset.
struct DIALOG_WATCH {
    int drawEntire = 0;  // WM_DRAWITEM with ODA_DRAWENTIRE
    int timerTicks = 0;  // WM_TIMER
    // Called on each tick before MainDlgProc sees it (inside any modal
    // loop too): the way a test acts while a box is open.
    std::function<void(HWND hDlg)> onTimer;

    void Reset() {
        drawEntire = 0;
        timerTicks = 0;
    }
};
extern DIALOG_WATCH Watch;

BOOL WatchedMainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// PrepareMainDialog, the recording card installed and the dialog opened.
class MainDialogTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HWND Item(int id) const;
    // Sends WM_COMMAND as a click or menu choice would (notification in the
    // high word of lParam).
    void Command(int id, WORD notification = 0);
    // What the recording card answers on port C from now on: RFR dark; RFR
    // lit and then 0 (the readout's wait ends at once); RFR lit throughout
    // (the reset's wait ends at once).
    void AnswerNotReady();
    void AnswerReadyForScan();
    void AnswerReadyForReset();
    // Sets a list's row as the program would, without a notification.
    void Select(int id, int row);
    // Clicks focus button 1, 2 or 3 as the user would (the trace pens get
    // that width in pixels, and the panel is repainted).
    void ChooseFocus(int widthPx);
    // True once the dialog has given back its three pens.
    bool Released() const;

    RECORDING_PORT port;
    HINSTANCE hInstance = nullptr;
    HWND hDlg = nullptr;
    int gdiBeforeDialog = 0;  // live GDI objects before the dialog made its pens
};
