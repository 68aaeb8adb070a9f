// The scope screen of the last readout as a PNG file, drawn as the bitmap
// copy draws it: 534 x 344 pixels, colour or black and white, the traces
// as wide as the chosen focus.
#pragma once

#include <string>

#include "read/options.h"

constexpr int PICTURE_WIDTH_PX = 534;   // the scope panel: 356 dialog units at 6 pixels per 4
constexpr int PICTURE_HEIGHT_PX = 344;  // 212 dialog units at 13 pixels per 8

// Whether a picture can go to path: a regular file or none, in a directory
// that takes a new file. False with a message naming the file.
bool CheckFramePicture(const std::string& path, std::string* message);

// Draws Ch1Samples and Ch2Samples (TracePoints set by the caller) and
// writes the picture to path. False with a message naming the file and the
// system's reason.
bool WriteFramePicture(const READ_OPTIONS& options, const std::string& path, std::string* message);
