// The drawing side of a recorded picture (see CreateSurfaceDC): the calls
// that write on a plane hand their fills and lines here while a picture of
// that plane is being recorded, and the ones that read it or write it
// otherwise say so first. Internal to the GDI sources, platform/win/gdi/.
#pragma once

#include <cstdint>

#include "platform/win/gdi/gdi_line.h"
#include "platform/win/wintypes.h"

struct FRAME_RECORD;

// The picture of surface is recorded from now until EndRecordedFrame.
void BeginRecordedFrame(FRAME_RECORD* record, const PIXEL_PLANE& surface);
void EndRecordedFrame(FRAME_RECORD* record);

// True when plane is the one being recorded and the fill or line was taken
// (the caller then draws nothing itself).
bool RecordFill(const PIXEL_PLANE& plane, int left, int top, int right, int bottom, uint32_t pixel);
bool RecordPolyline(const PIXEL_PLANE& plane, const POINT* points, int count, int widthPx, uint32_t pixel);

// Before plane's pixels are read, or written by anything but the two
// above: a recorded plane then holds what its picture has drawn so far.
void BeforePlaneAccess(const PIXEL_PLANE& plane, bool writes);
