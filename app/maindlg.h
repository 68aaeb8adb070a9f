// The main dialog "KARVO": the program's only window and its event loop,
// turning clicks, menu commands, list choices and timer ticks into scans,
// repaints of the scope panel and clipboard copies.
#pragma once

#include "platform/win/wintypes.h"

BOOL MainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Repaints the scope panel at once, without erasing: the panel's owner gets
// WM_DRAWITEM before this returns.
void RepaintPanel(HWND hDlg);
