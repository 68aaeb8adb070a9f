// Chunks are checked for their order and lengths; the image data is
// inflated with zlib and unfiltered row by row (filters 0 to 4).
#include "tests/read/png_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Loads a whole PNG into memory, walks its chunks and turns the image data into one COLORREF per
// pixel. ReadPngFile gathers the size and the compressed bytes in the chunk loop, then inflates
// them in one call and undoes the filters from the top row down; it uses BigEndian for the file's
// numbers and Paeth for filter 4. A failure leaves its reason in *error, and the picture may then
// be partly filled, because width and height are stored before the later checks.
uint32_t BigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Takes whichever neighbour is nearest to a + b - c, with ties going to a, then b; encoder and
// decoder must break ties alike. For a = 10, b = 20, c = 12 the estimate is 18, the distances are
// 8, 2 and 6, and the result is 20.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool ReadPngFile(const std::string& path, PNG_PICTURE* picture, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() < 8 || !std::equal(signature, signature + 8, data.begin())) {
        *error = "no PNG signature";
        return false;
    }
    std::vector<unsigned char> compressed;
    int channels = 0;
    size_t at = 8;
    bool ended = false;
    // Twelve bytes are the fixed part of a chunk: length, type and checksum. The checksum is
    // stepped over, not compared.
    while (at + 12 <= data.size() && !ended) {
        const uint32_t length = BigEndian(&data[at]);
        const std::string type(reinterpret_cast<const char*>(&data[at + 4]), 4);
        if (at + 12 + length > data.size()) {
            *error = "chunk " + type + " runs past the end";
            return false;
        }
        const unsigned char* body = &data[at + 8];
        if (type == "IHDR") {
            picture->width = static_cast<int>(BigEndian(body));
            picture->height = static_cast<int>(BigEndian(body + 4));
            // Zero channels stands for a colour type that is refused here, and after the loop for
            // an IHDR that never came.
            channels = body[9] == 2 ? 3 : body[9] == 6 ? 4 : 0;
            if (body[8] != 8 || channels == 0 || body[12] != 0) {
                *error = "not 8-bit RGB(A) without interlace";
                return false;
            }
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so the bodies are joined
            // before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended || channels == 0) {
        *error = "no IHDR or IEND";
        return false;
    }
    const size_t stride = static_cast<size_t>(picture->width) * static_cast<size_t>(channels);
    // Each row carries one filter byte before its stride: 2 RGB pixels by 3 rows need (6 + 1) * 3
    // = 21 bytes.
    std::vector<unsigned char> raw((stride + 1) * static_cast<size_t>(picture->height));
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()) != Z_OK || rawSize != raw.size()) {
        *error = "the image data does not inflate to its size";
        return false;
    }
    std::vector<unsigned char> previous(stride, 0), row(stride);
    picture->pixels.clear();
    for (int y = 0; y < picture->height; ++y) {
        const unsigned char* line = &raw[static_cast<size_t>(y) * (stride + 1)];
        const int filter = line[0];
        for (size_t x = 0; x < stride; ++x) {
            // The left neighbour is the same channel one pixel back, not the byte before; outside
            // the picture it counts as 0.
            const int a = x >= size_t(channels) ? row[x - channels] : 0;
            const int b = previous[x];
            const int c = x >= size_t(channels) ? previous[x - channels] : 0;
            const int predictor = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                                                                                                    : Paeth(a, b, c);
            if (filter > 4) {
                *error = "unknown filter";
                return false;
            }
            // The cast keeps the sum modulo 256, as the filters require: 250 + 10 gives 4.
            row[x] = static_cast<unsigned char>(line[1 + x] + predictor);
        }
        for (int x = 0; x < picture->width; ++x) {
            const unsigned char* p = &row[static_cast<size_t>(x) * static_cast<size_t>(channels)];
            // A fourth channel, alpha, is dropped.
            picture->pixels.push_back(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
        }
        previous = row;
    }
    return true;
}
