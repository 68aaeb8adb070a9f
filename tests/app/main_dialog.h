// The program's main dialog opened the way WinMain opens it, but modeless,
// so that a test or a benchmark can paint, copy and send messages while it
// runs: the selections at their start values, buffers of its own, the
// dialog font and the template "KARVO" with the procedure given.
#pragma once

#include <cstdint>

#include "platform/win/wintypes.h"

// Starts the program-wide selections afresh and registers the module
// (shared with the WinMain tests, which make their own buffers through
// WinMain).
void ResetProgramState();
// ResetProgramState, then Ch1Samples, Ch2Samples and TracePoints on
// buffers of this file (all 0 until WM_INITDIALOG fills them with 127) and
// hDialogFont as WinMain makes it.
void PrepareMainDialog();
// After the dialog has gone: the font deleted, the buffers unset.
void ReleaseMainDialog();

// PrepareMainDialog and the dialog from "KARVO" run by dialogProc
// (MainDlgProc or a watcher in front of it); nullptr when it cannot be made.
HWND OpenMainDialog(DLGPROC dialogProc);
void CloseMainDialog(HWND hDlg);

// Every sample of a buffer at one raw value.
void FillSamples(uint16_t* samples, uint16_t raw);
