// Marks of changed pixels, and enlarging a picture block by block into a
// larger plane: the whole of it, or only the groups that a drawing marked.
#include "platform/win/gdi/gdi_enlarge.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Tracks which eight-pixel groups of a picture changed, one bit per group and row, and rewrites
// only the matching blocks of another plane. ClearDamage fixes the size and the layout of the
// bits, so it comes before MarkDamage and AddDamage, which set bits and widen the bounds through
// Widen. The drawing routines then visit the rows inside those bounds and pick out the set bits,
// so a mark outside the bounds would not be shown. A whole damage skips the bits and goes to
// EnlargeWhole.
uint32_t* Row(const PIXEL_PLANE& plane, int y) { return plane.bits + ptrdiff_t(y) * plane.stridePx; }

constexpr int WORD_GROUPS = 64;

// Row y of from, pixels [left, right), each as a scale x scale block of to.
void EnlargeRun(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale, int y, int left, int right) {
    const uint32_t* now = Row(from, y) + left;
    uint32_t* first = Row(to, y * scale) + ptrdiff_t(left) * scale;
    const int count = right - left;
    if (count <= 0) return;
    if (scale == 1) {
        std::memcpy(first, now, size_t(count) * sizeof(uint32_t));
        return;
    }
    if (scale == 2) {
        for (int x = 0; x < count; ++x) {
            first[2 * x] = now[x];
            first[2 * x + 1] = now[x];
        }
    } else {
        for (int x = 0; x < count; ++x) std::fill_n(first + ptrdiff_t(x) * scale, scale, now[x]);
    }
    // Only the first row is built pixel by pixel; the others are copies of it, two of them at
    // scale 3.
    for (int copy = 1; copy < scale; ++copy) {
        std::memcpy(first + ptrdiff_t(copy) * to.stridePx, first, size_t(count) * size_t(scale) * sizeof(uint32_t));
    }
}

// The bounds of damage grown to hold [left, right) x [top, bottom).
void Widen(PLANE_DAMAGE* damage, int left, int top, int right, int bottom) {
    // Empty bounds are replaced, not merged: their zeros would win both std::min calls and stretch
    // an area starting at column 16, row 5 back to 0,0.
    if (damage->top >= damage->bottom) {
        damage->left = left;
        damage->top = top;
        damage->right = right;
        damage->bottom = bottom;
        return;
    }
    damage->left = std::min(damage->left, left);
    damage->top = std::min(damage->top, top);
    damage->right = std::max(damage->right, right);
    damage->bottom = std::max(damage->bottom, bottom);
}

}  // namespace

// A new PLANE_DAMAGE starts whole, and MarkDamage and AddDamage leave a whole one as it is, so
// marks count only after this call.
void ClearDamage(PLANE_DAMAGE* damage, int widthPx, int heightPx) {
    damage->whole = false;
    damage->widthPx = std::max(widthPx, 0);
    damage->heightPx = std::max(heightPx, 0);
    // Both divisions round up, so a partial group gets a bit and a partial word is stored: 520
    // pixels make 65 groups and 2 words per row.
    const int groups = (damage->widthPx + ENLARGE_GROUP_PX - 1) / ENLARGE_GROUP_PX;
    damage->words = (groups + WORD_GROUPS - 1) / WORD_GROUPS;
    const size_t size = size_t(damage->words) * size_t(damage->heightPx);
    if (damage->marks.size() != size) {
        damage->marks.assign(size, 0);
    } else if (damage->top < damage->bottom) {
        std::fill(damage->marks.begin() + ptrdiff_t(damage->top) * damage->words,
                  damage->marks.begin() + ptrdiff_t(damage->bottom) * damage->words, 0);
    }
    damage->top = damage->bottom = damage->left = damage->right = 0;
}

void MarkDamage(PLANE_DAMAGE* damage, int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, damage->widthPx);
    bottom = std::min(bottom, damage->heightPx);
    // Clipping comes first, so the group numbers below are not negative and stay within the row's
    // words.
    if (damage->whole || left >= right || top >= bottom) return;
    const int firstGroup = left / ENLARGE_GROUP_PX;
    // right is exclusive, hence the - 1: [5, 17) touches groups 0 to 2, while [5, 16) stops at
    // group 1.
    const int lastGroup = (right - 1) / ENLARGE_GROUP_PX;
    // The bounds grow to whole groups, but a last group that sticks out of the picture is cut: at
    // width 20, group 2 ends at 20 rather than 24.
    Widen(damage, firstGroup * ENLARGE_GROUP_PX, top, std::min((lastGroup + 1) * ENLARGE_GROUP_PX, damage->widthPx),
          bottom);
    uint64_t* row = damage->marks.data() + ptrdiff_t(top) * damage->words;
    const ptrdiff_t words = damage->words;
    for (int w = firstGroup / WORD_GROUPS; w <= lastGroup / WORD_GROUPS; ++w) {
        // The part of the group range in this word, as bit numbers. Groups 60 to 70 give bits 60
        // to 63 of word 0 and bits 0 to 6 of word 1.
        const int low = std::max(firstGroup - w * WORD_GROUPS, 0);
        const int high = std::min(lastGroup - w * WORD_GROUPS, WORD_GROUPS - 1);
        // A full word is a case of its own because shifting a 64-bit value by 64 is undefined.
        // Otherwise bits 60 to 63 come from (1 << 4) - 1 = 15, shifted up by 60.
        const uint64_t bits = (high - low == WORD_GROUPS - 1 ? ~uint64_t(0) : ((uint64_t(1) << (high - low + 1)) - 1))
                              << low;
        uint64_t* at = row + w;
        for (int y = top; y < bottom; ++y, at += words) *at |= bits;
    }
}

void AddDamage(PLANE_DAMAGE* damage, const PLANE_DAMAGE& more) {
    if (damage->whole) return;
    // Mark arrays of different lengths cannot be merged word by word, so everything counts as
    // changed: that may draw too much, but loses no change.
    if (more.whole || more.marks.size() != damage->marks.size()) {
        damage->whole = true;
        return;
    }
    // Without this return, Widen would take the zero bounds of an empty damage as an area and pull
    // left and top to 0.
    if (more.top >= more.bottom) return;
    for (size_t i = size_t(more.top) * size_t(more.words); i < size_t(more.bottom) * size_t(more.words); ++i) {
        damage->marks[i] |= more.marks[i];
    }
    Widen(damage, more.left, more.top, more.right, more.bottom);
}

void DamageBounds(const PLANE_DAMAGE& damage, int width, int height, int* left, int* top, int* right,
                  int* bottom) {
    // The size comes from the caller, since a damage that is whole by default still has widthPx
    // and heightPx 0.
    if (damage.whole) {
        *left = *top = 0;
        *right = width;
        *bottom = height;
        return;
    }
    *left = damage.left;
    *top = damage.top;
    *right = damage.right;
    *bottom = damage.bottom;
}

void CopyDamaged(const PIXEL_PLANE& from, const PIXEL_PLANE& to, const PLANE_DAMAGE& damage) {
    EnlargeDamaged(from, to, 1, damage);
}

void FindFlatGroups(const PIXEL_PLANE& picture, uint32_t pixel, PLANE_DAMAGE* flat) {
    ClearDamage(flat, picture.widthPx, picture.heightPx);
    // Rounds down: the test below reads eight pixels, which would run past the picture's width in
    // a partial last group. That group stays unmarked and is copied normally.
    const int wholeGroups = picture.widthPx / ENLARGE_GROUP_PX;
    for (int y = 0; y < picture.heightPx; ++y) {
        const uint32_t* row = Row(picture, y);
        uint64_t* marks = flat->marks.data() + ptrdiff_t(y) * flat->words;
        for (int g = 0; g < wholeGroups; ++g) {
            const uint32_t* group = row + g * ENLARGE_GROUP_PX;
            if (std::all_of(group, group + ENLARGE_GROUP_PX, [pixel](uint32_t p) { return p == pixel; })) {
                marks[g / WORD_GROUPS] |= uint64_t(1) << (g % WORD_GROUPS);
            }
        }
    }
}

void RestoreDamaged(const PIXEL_PLANE& from, const PIXEL_PLANE& to, const PLANE_DAMAGE& damage,
                    const PLANE_DAMAGE& flat, uint32_t flatPixel) {
    // One word index and bit must mean the same group in both sets of marks; where that is not so,
    // a plain copy is used. The caller must pass the pixel that flat was built with, and from must
    // still hold it in those groups, or the fill replaces other content.
    if (damage.whole || flat.whole || flat.widthPx != from.widthPx || flat.heightPx != from.heightPx ||
        flat.words != damage.words) {
        CopyDamaged(from, to, damage);
        return;
    }
    const int width = std::min(from.widthPx, to.widthPx);
    const int bottom = std::min({from.heightPx, to.heightPx, damage.bottom, damage.heightPx});
    const int wholeGroups = width / ENLARGE_GROUP_PX;
    uint32_t fill[ENLARGE_GROUP_PX];
    std::fill_n(fill, ENLARGE_GROUP_PX, flatPixel);
    for (int y = damage.top; y < bottom; ++y) {
        const uint64_t* marks = damage.marks.data() + ptrdiff_t(y) * damage.words;
        const uint64_t* flats = flat.marks.data() + ptrdiff_t(y) * flat.words;
        const uint32_t* now = Row(from, y);
        uint32_t* first = Row(to, y);
        for (int w = 0; w < damage.words; ++w) {
            // bits & (bits - 1) drops the lowest set bit, so the loop runs once per marked group:
            // 10100 in binary gives bit 2, then bit 4.
            for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
                const int bit = std::countr_zero(bits);
                const int group = w * WORD_GROUPS + bit;
                const int x = group * ENLARGE_GROUP_PX;
                // A group cut by the right edge is copied only up to width: at width 20, group 2
                // starts at 16 and has 4 pixels. Groups that start beyond width are skipped.
                if (group >= wholeGroups) {
                    if (x < width) std::memcpy(first + x, now + x, size_t(width - x) * sizeof(uint32_t));
                    continue;
                }
                // A choice of source rather than a branch: which groups are
                // flat follows no pattern a branch could learn.
                const uint32_t* source = (flats[w] >> bit & 1) != 0 ? fill : now + x;
                std::memcpy(first + x, source, ENLARGE_GROUP_PX * sizeof(uint32_t));
            }
        }
    }
}

// The scale test also guards the division. A plane 1000 wide at scale 3 holds 333 source pixels,
// leaving its last column unwritten.
int EnlargedWidthPx(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale) {
    return scale < 1 ? 0 : std::max(0, std::min(from.widthPx, to.widthPx / scale));
}

int EnlargedHeightPx(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale) {
    return scale < 1 ? 0 : std::max(0, std::min(from.heightPx, to.heightPx / scale));
}

void EnlargeWhole(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale) {
    const int width = EnlargedWidthPx(from, to, scale);
    const int height = EnlargedHeightPx(from, to, scale);
    for (int y = 0; y < height; ++y) EnlargeRun(from, to, scale, y, 0, width);
}

namespace {

// The marked groups at one scale known to the compiler: a few wide stores
// per group and row of to, no call per group.
template <int SCALE>
void EnlargeMarked(const PIXEL_PLANE& from, const PIXEL_PLANE& to, const PLANE_DAMAGE& damage, int width,
                   int bottom) {
    const int wholeGroups = width / ENLARGE_GROUP_PX;  // groups with all their pixels inside
    const ptrdiff_t stride = to.stridePx;              // kept out of memory: the stores below could alias it
    const int words = damage.words;
    for (int y = damage.top; y < bottom; ++y) {
        const uint64_t* marks = damage.marks.data() + ptrdiff_t(y) * words;
        const uint32_t* now = Row(from, y);
        uint32_t* first = Row(to, y * SCALE);
        for (int w = 0; w < words; ++w) {
            for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
                const int group = w * WORD_GROUPS + std::countr_zero(bits);
                const int x = group * ENLARGE_GROUP_PX;
                if (group >= wholeGroups) {
                    if (x < width) EnlargeRun(from, to, SCALE, y, x, width);
                    continue;
                }
                if constexpr (SCALE == 1) {
                    std::memcpy(first + x, now + x, ENLARGE_GROUP_PX * sizeof(uint32_t));
                } else {
                    // One enlarged row of the group, built once and stored SCALE times. At SCALE 2
                    // it has 16 pixels, and source pixel 3 fills entries 6 and 7.
                    uint32_t block[SCALE * ENLARGE_GROUP_PX];
                    for (int i = 0; i < ENLARGE_GROUP_PX; ++i) {
                        for (int k = 0; k < SCALE; ++k) block[SCALE * i + k] = now[x + i];
                    }
                    for (int k = 0; k < SCALE; ++k) std::memcpy(first + k * stride + SCALE * x, block, sizeof block);
                }
            }
        }
    }
}

}  // namespace

void EnlargeDamaged(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale, const PLANE_DAMAGE& damage) {
    if (damage.whole) {
        EnlargeWhole(from, to, scale);
        return;
    }
    const int width = EnlargedWidthPx(from, to, scale);
    // Rows stop at whichever ends first, the marks or the part that fits. A scale below 1 gives
    // height 0, so no row is drawn.
    const int bottom = std::min(EnlargedHeightPx(from, to, scale), std::min(damage.bottom, damage.heightPx));
    switch (scale) {
    case 1:
        EnlargeMarked<1>(from, to, damage, width, bottom);
        break;
    case 2:
        EnlargeMarked<2>(from, to, damage, width, bottom);
        break;
    case 3:
        EnlargeMarked<3>(from, to, damage, width, bottom);
        break;
    // Scales from 4 up take the same walk over the marks, with EnlargeRun called for each group
    // and cut at width.
    default:
        for (int y = damage.top; y < bottom; ++y) {
            for (int w = 0; w < damage.words; ++w) {
                for (uint64_t bits = damage.marks[size_t(y) * size_t(damage.words) + size_t(w)]; bits != 0;
                     bits &= bits - 1) {
                    const int x = (w * WORD_GROUPS + std::countr_zero(bits)) * ENLARGE_GROUP_PX;
                    if (x < width) EnlargeRun(from, to, scale, y, x, std::min(x + ENLARGE_GROUP_PX, width));
                }
            }
        }
        break;
    }
}
