// The about box "OVER": what the program is for and what hardware it needs.
#pragma once

#include <string>

#include "platform/win/wintypes.h"

BOOL AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// The about box's address line for the card in use: its I/O address, the
// Comedi device, or that the card is simulated (UTF-8).
std::string AboutAddressLine();
