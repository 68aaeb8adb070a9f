// The picture the bitmap copies and karvo-read's --png draw.
#pragma once

#include "platform/win/wintypes.h"

// The picture on a bitmap selected into memoryDC: the background, the
// graticule and the traces of channel mode, traceWidth pixels wide, in the
// screen's colours or in black on white.
void DrawCopyPicture(HDC memoryDC, const RECT& rc, BOOL blackWhite, int traceWidth, int mode);
