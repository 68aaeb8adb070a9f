// The program's start and end: WinMain and the few routines both dialogs
// share (the dialog font, running a modal dialog).
#pragma once

#include "export/errorbox.h"  // ShowErrorBox, the stop-icon box both dialogs show
#include "platform/win/wintypes.h"

// Instance handle of the program, set first thing in WinMain.
extern HINSTANCE hAppInstance;
// The "helv" font every control of both dialogs shows; owned by WinMain.
extern HFONT hDialogFont;

// Prepares the dialog font and the three data blocks, runs the main dialog
// until it closes, releases everything. Only hInstance is looked at; the
// result is always 0, also when the data blocks cannot be had.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// Gives every child of the dialog hDialogFont (no redraw). The walk ends at
// the last child or at the first window that is not a child.
void SetChildFonts(HWND hDlg);

// Runs the dialog templateName of the program modally over owner; returns
// the value its procedure gave EndDialog.
int RunDialog(HWND owner, DLGPROC dialogProc, LPCSTR templateName);
