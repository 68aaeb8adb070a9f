// Internal seam between the window side and the drawing side of the
// platform layer: device contexts that draw onto a window's own surface, and
// access to the images behind bitmaps and the fonts behind font handles.
// Included only by the GDI and USER sources of platform/win/.
#pragma once

#include <QFont>
#include <QImage>

#include "platform/win/wintypes.h"

// A DC whose drawing lands on surface (a window's backing image, RGB32). The
// image must outlive the DC. Freed with DeleteSurfaceDC (ReleaseDC and the
// end of WM_DRAWITEM do that).
HDC CreateSurfaceDC(QImage* surface);
BOOL DeleteSurfaceDC(HDC hdc);

// The image behind a bitmap handle, nullptr for a bad handle.
QImage* BitmapImage(HBITMAP hBitmap);
BOOL IsBitmapSelected(HBITMAP hBitmap);

// The clipboard takes a bitmap: from then on only the clipboard deletes it
// (on the next EmptyClipboard), and DeleteObject by the program is refused.
BOOL GiveBitmapToClipboard(HBITMAP hBitmap);
BOOL FreeClipboardBitmap(HBITMAP hBitmap);

// A screen face as the dialogs show it, drawn without grey smoothing; the
// system's sans faces ("helv", "MS Sans Serif") become a crisp
// Helvetica-metric sans.
QFont ScreenFont(LPCSTR faceName);

// The Qt font behind a font handle; false for a bad handle.
bool FontOfHandle(HFONT hFont, QFont* font);

int CountLiveGdiObjects();
