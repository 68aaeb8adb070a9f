// A picture drawn at one pixel per pixel shown at a whole scale: each pixel
// as a scale x scale block of the plane it is shown on, what a
// nearest-pixel enlargement shows. Pure pixel code, on two planes.
#pragma once

#include "platform/win/gdi/gdi_line.h"

// Pixels compared, and enlarged when they differ, as one: at 2x 64 bytes of
// each row of the larger plane. Per pixel, the changed ones fall where no
// branch can guess them.
constexpr int ENLARGE_GROUP_PX = 8;

// The part of from that to holds at scale: min(from.widthPx, to.widthPx /
// scale) by min(from.heightPx, to.heightPx / scale) pixels of from.
int EnlargedWidthPx(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale);
int EnlargedHeightPx(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale);

// Every pixel of that part of from enlarged into to; was (at least as large
// as the part) takes from's pixels, as the picture to holds now.
void EnlargeWhole(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale, const PIXEL_PLANE& was);

// With to showing was enlarged already: only the groups of ENLARGE_GROUP_PX
// pixels of a row in which from differs from was are written (whole, so the
// pixels of such a group that did not change get what to holds already),
// and was takes them. A trace moves, the screen and grid stay.
void EnlargeChanges(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale, const PIXEL_PLANE& was);
