// A bitmap written out as a PNG file, for programs that save the scope
// screen rather than hand it to the clipboard. Needs no display.
#pragma once

#include <string>

#include "platform/win/wintypes.h"

// Writes the pixels of hBitmap to path as an 8-bit RGB PNG. FALSE with the
// system's reason in *reason when the bitmap is bad or the file cannot be
// made or written.
BOOL SaveBitmapPng(HBITMAP hBitmap, const char* path, std::string* reason);
