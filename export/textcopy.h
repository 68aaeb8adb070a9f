// Copy of the sample buffers to the clipboard as a tab-separated table with
// decimal commas, carried by the main dialog's hidden edit control.
#pragma once

#include "export/textlines.h"
#include "platform/win/wintypes.h"

constexpr int TEXT_BLOCK_SIZE = 64000;   // bytes; the longest line is 39 characters

void CopyAsText(HWND hDlg, double ch1VoltsPerDiv, double ch2VoltsPerDiv, double secondsPerDiv);
