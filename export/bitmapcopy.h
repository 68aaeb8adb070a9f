// Copy of the scope screen to the clipboard as a bitmap, drawn afresh from
// the sample buffers, in colour or in black on white.
#pragma once

#include "platform/win/wintypes.h"

void CopyAsBitmap(HWND hDlg, BOOL blackWhite);

// The picture the copies draw, on a bitmap selected into memoryDC: the
// background, the graticule and the traces of channel mode, traceWidth
// pixels wide, in the screen's colours or in black on white. Also what
// karvo-read's --png draws.
void DrawCopyPicture(HDC memoryDC, const RECT& rc, BOOL blackWhite, int traceWidth, int mode);
