// A small PNG reader for the tests, independent of the program's writer:
// 8-bit RGB or RGBA, not interlaced, as another program would read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PNG_PICTURE {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // row by row, COLORREF 0x00BBGGRR
};

// False with the reason in *error.
bool ReadPngFile(const std::string& path, PNG_PICTURE* picture, std::string* error);
