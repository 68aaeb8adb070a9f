// Enlarging a picture block by block into a larger plane, the whole of it
// or only the groups of pixels that changed since the last time.
#include "platform/win/gdi/gdi_enlarge.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t* Row(const PIXEL_PLANE& plane, int y) { return plane.bits + ptrdiff_t(y) * plane.stridePx; }

// Whether any of count (at most ENLARGE_GROUP_PX) pixels differ. A whole
// group goes in 64-bit words, pairs of pixels, which the compiler keeps to
// a few instructions.
bool GroupDiffers(const uint32_t* now, const uint32_t* was, int count) {
    if (count < ENLARGE_GROUP_PX) return std::memcmp(now, was, size_t(count) * sizeof(uint32_t)) != 0;
    uint64_t differ = 0;
    for (int k = 0; k < ENLARGE_GROUP_PX / 2; ++k) {
        uint64_t a = 0;
        uint64_t b = 0;
        std::memcpy(&a, now + 2 * k, sizeof a);
        std::memcpy(&b, was + 2 * k, sizeof b);
        differ |= a ^ b;
    }
    return differ != 0;
}

}  // namespace

int EnlargedWidthPx(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale) {
    return scale < 1 ? 0 : std::max(0, std::min(from.widthPx, to.widthPx / scale));
}

int EnlargedHeightPx(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale) {
    return scale < 1 ? 0 : std::max(0, std::min(from.heightPx, to.heightPx / scale));
}

void EnlargeWhole(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale, const PIXEL_PLANE& was) {
    const int width = EnlargedWidthPx(from, to, scale);
    const int height = EnlargedHeightPx(from, to, scale);
    for (int y = 0; y < height; ++y) {
        const uint32_t* now = Row(from, y);
        uint32_t* first = Row(to, y * scale);
        for (int x = 0; x < width; ++x) std::fill_n(first + ptrdiff_t(x) * scale, scale, now[x]);
        for (int copy = 1; copy < scale; ++copy) {
            std::memcpy(first + ptrdiff_t(copy) * to.stridePx, first, size_t(width) * size_t(scale) * sizeof(uint32_t));
        }
        std::memcpy(Row(was, y), now, size_t(width) * sizeof(uint32_t));
    }
}

void EnlargeChanges(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale, const PIXEL_PLANE& was) {
    const int width = EnlargedWidthPx(from, to, scale);
    const int height = EnlargedHeightPx(from, to, scale);
    const ptrdiff_t stride = to.stridePx;  // kept out of memory: the stores below could alias it
    for (int y = 0; y < height; ++y) {
        const uint32_t* now = Row(from, y);
        uint32_t* before = Row(was, y);
        uint32_t* first = Row(to, y * scale);
        for (int group = 0; group < width; group += ENLARGE_GROUP_PX) {
            const int count = std::min(ENLARGE_GROUP_PX, width - group);
            if (!GroupDiffers(now + group, before + group, count)) continue;
            uint32_t* block = first + ptrdiff_t(group) * scale;
            if (scale == 2 && count == ENLARGE_GROUP_PX) {
                // The enlarged row made first and then copied in sizes the
                // compiler knows: a few wide stores per row of to, no call
                // per group. Each store waits for its line of to, so fewer
                // stores keep more lines coming at once.
                std::memcpy(before + group, now + group, ENLARGE_GROUP_PX * sizeof(uint32_t));
                uint32_t doubled[2 * ENLARGE_GROUP_PX];
                for (int x = 0; x < ENLARGE_GROUP_PX; ++x) {
                    doubled[2 * x] = now[group + x];
                    doubled[2 * x + 1] = now[group + x];
                }
                std::memcpy(block, doubled, sizeof doubled);
                std::memcpy(block + stride, doubled, sizeof doubled);
                continue;
            }
            for (int x = 0; x < count; ++x) {
                before[group + x] = now[group + x];
                for (int dy = 0; dy < scale; ++dy) {
                    std::fill_n(block + ptrdiff_t(dy) * stride + ptrdiff_t(x) * scale, scale, now[group + x]);
                }
            }
        }
    }
}
