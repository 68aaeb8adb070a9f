// The about box "OVER": what the program is for and what hardware it needs.
#pragma once

#include "platform/win/wintypes.h"

BOOL AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
