// Internal seam between the window side and the drawing side of the
// platform layer: device contexts that draw onto a window's own pixels, the
// pixels behind bitmaps and the font descriptions behind font handles. GDI
// knows no Qt: USER wraps these pixels in its images and turns these
// descriptions into its fonts. Included only by the GDI and USER sources of
// platform/win/.
#pragma once

#include <string>

#include "platform/win/gdi/gdi_line.h"
#include "platform/win/wintypes.h"

// A DC whose drawing lands on surface (a window's backing pixels, 32 bits a
// pixel, 0xFFRRGGBB). The pixels must outlive the DC. Freed with
// DeleteSurfaceDC (ReleaseDC and the end of WM_DRAWITEM do that). nullptr
// for a plane without pixels.
//
// With twins allowed, a bitmap made compatible with the DC at the surface's
// whole size draws on the surface's own pixels instead of pixels of its
// own, and a BitBlt of all of it to the DC at 0,0 then copies nothing: the
// picture composed off-screen is written once, where it is shown. Whatever
// else the program does with the two keeps their meaning (the twin takes
// pixels of its own first), with one exception: where the twin drew and was
// not copied back whole afterwards, the surface shows the twin's drawing
// instead of what it showed before. The scope panel copies its bitmap
// whole, or makes none, so its picture is always the one it composed.
//
// With a record, the DC draws one whole picture of a plane that is drawn
// again and again: the drawing lands only where the picture differs from
// the record's last one, and DeleteSurfaceDC leaves in the record which
// groups of pixels changed (FrameDamage). The plane must show the record's
// last picture, or ForgetFrame be called since it was drawn on otherwise.
struct FRAME_RECORD;
HDC CreateSurfaceDC(const PIXEL_PLANE& surface, bool twinsAllowed = false, FRAME_RECORD* record = nullptr);
BOOL DeleteSurfaceDC(HDC hdc);

FRAME_RECORD* NewFrameRecord();
void FreeFrameRecord(FRAME_RECORD* record);
// The record's plane no longer shows its last picture: the next one is
// drawn whole.
void ForgetFrame(FRAME_RECORD* record);
// What the last picture drawn with the record changed on its plane.
struct PLANE_DAMAGE;
const PLANE_DAMAGE* FrameDamage(const FRAME_RECORD* record);

// The pixels behind a bitmap handle, rows packed (stride = width); false for
// a bad handle.
bool BitmapPixels(HBITMAP hBitmap, PIXEL_PLANE* plane);

// The clipboard takes a bitmap: from then on only the clipboard deletes it
// (on the next EmptyClipboard), and DeleteObject by the program is refused.
BOOL GiveBitmapToClipboard(HBITMAP hBitmap);
BOOL FreeClipboardBitmap(HBITMAP hBitmap);

// What the program asked CreateFont for, as USER resolves it into a face.
struct FONT_DESCRIPTION {
    std::string face;      // at most LF_FACESIZE - 1 bytes; empty: the system's sans
    int height = 0;        // > 0: the character cell in pixels; < 0: the em; 0: default
    int weight = 0;        // 1..1000, 0: default
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// The description behind a font handle; false for a bad handle.
bool FontDescriptionOf(HFONT hFont, FONT_DESCRIPTION* font);

