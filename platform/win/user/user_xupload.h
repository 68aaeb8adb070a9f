// Putting a picture's pixels into an X window straight from shared memory,
// on a connection of the program's own, enlarged by the server where the
// window has more pixels than the picture. Qt's connection is read by a
// thread of its own, and its backing store waits for the server before
// each paint of an area it put; here the server's answer that it has taken
// a put is asked for with the put itself and read at the next one, when it
// has long arrived, so a picture costs no wait and wakes nobody. Internal to
// USER.
#pragma once

#include <cstdint>

#include "platform/win/gdi/gdi_line.h"

struct X_UPLOAD;

// For the X window with that id on the display the program shows on;
// nullptr where the window, MIT-SHM or 32-bit pixels as GDI's
// (0xFFRRGGBB) are not to be had there.
X_UPLOAD* OpenXUpload(uint32_t window);
void CloseXUpload(X_UPLOAD* upload);

// The pixels to put from, widthPx x heightPx at one to one; *kept tells whether they
// still hold what was last put (not for new or resized ones). Waits until
// the server has taken the last put. False once the connection, the window
// or the memory failed: the caller then shows pictures otherwise.
bool XUploadPlane(X_UPLOAD* upload, int widthPx, int heightPx, PIXEL_PLANE* plane, bool* kept);

// Puts [left, right) x [top, bottom) of those pixels into the window at x, y
// (the window's pixels), each as a scale x scale block, and sends it; false
// as for XUploadPlane, or where the server cannot enlarge (no RENDER).
bool XUploadPut(X_UPLOAD* upload, int left, int top, int right, int bottom, int x, int y, int scale);

// Returns once the server has taken every put: what another connection
// puts into the window afterwards is not overwritten by an earlier put.
void SettleXUpload(X_UPLOAD* upload);
