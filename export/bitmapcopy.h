// Copy of the scope screen to the clipboard as a bitmap, drawn afresh from
// the sample buffers, in colour or in black on white.
#pragma once

#include "export/copypicture.h"
#include "platform/win/wintypes.h"

void CopyAsBitmap(HWND hDlg, BOOL blackWhite);
