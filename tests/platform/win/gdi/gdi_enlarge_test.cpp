// The enlargement of a picture into a larger plane, held against each
// pixel as a scale x scale block worked out here: the whole picture, and
// only the groups a damage marks, for widths that are and are not a
// multiple of the group, at 1x, 2x, 3x and 4x, with one pixel changed where
// a group is easy to miss (its last pair, the tail group after the last
// whole one); and the marks themselves.
#include <algorithm>
#include <bit>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/gdi/gdi_enlarge.h"

namespace {

constexpr uint32_t UNTOUCHED = 0xFFDEAD00u;  // what the larger plane held before
constexpr int SPARE_PX = 5;                  // the larger plane's rows go on past the area

struct ENLARGE_CASE {
    const char* name;
    int widthPx;
    int heightPx;
    int scale;
    int changedX;  // the one pixel that changes between two pictures
    int changedY;
};

std::ostream& operator<<(std::ostream& out, const ENLARGE_CASE& c) { return out << c.name; }

struct PICTURE {
    std::vector<uint32_t> pixels;
    PIXEL_PLANE plane;
    PICTURE(int width, int height, uint32_t seed) : pixels(size_t(width) * size_t(height)) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | (uint32_t(i) * 2654435761u + seed) >> 8;
        plane = PIXEL_PLANE{pixels.data(), width, width, height};
    }
};

struct TARGET {
    std::vector<uint32_t> pixels;
    PIXEL_PLANE plane;
    int stridePx;
    TARGET(int width, int height, int scale)
        : pixels(size_t(width * scale + SPARE_PX) * size_t(height * scale + 1), UNTOUCHED),
          stridePx(width * scale + SPARE_PX) {
        plane = PIXEL_PLANE{pixels.data(), stridePx, width * scale, height * scale};
    }
};

// Every pixel of target: inside the area the block of picture's pixel,
// outside it what it held before.
void ExpectEnlarged(const TARGET& target, const PICTURE& picture, int scale) {
    const int rows = int(target.pixels.size()) / target.stridePx;
    int wrong = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < target.stridePx; ++x) {
            const bool inside = x < picture.plane.widthPx * scale && y < picture.plane.heightPx * scale;
            const uint32_t want =
                inside ? picture.pixels[size_t(y / scale) * size_t(picture.plane.widthPx) + size_t(x / scale)]
                       : UNTOUCHED;
            const uint32_t have = target.pixels[size_t(y) * size_t(target.stridePx) + size_t(x)];
            if (have != want && wrong++ < 4) {
                ADD_FAILURE() << "at " << x << "," << y << ": 0x" << std::hex << have << ", expected 0x" << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

class EnlargeTest : public testing::TestWithParam<ENLARGE_CASE> {};

TEST_P(EnlargeTest, WholeThenDamagedShowTheNewPicture) {
    const ENLARGE_CASE& c = GetParam();
    ASSERT_LT(c.changedX, c.widthPx);
    PICTURE first(c.widthPx, c.heightPx, 1);
    TARGET target(c.widthPx, c.heightPx, c.scale);

    EnlargeWhole(first.plane, target.plane, c.scale);
    ExpectEnlarged(target, first, c.scale);

    // One pixel changed and marked: only its group is written, so a pixel
    // changed elsewhere without a mark stays as it was shown.
    PICTURE second = first;
    second.plane.bits = second.pixels.data();
    second.pixels[size_t(c.changedY) * size_t(c.widthPx) + size_t(c.changedX)] ^= 0x00FFFFFFu;
    PLANE_DAMAGE damage;
    ClearDamage(&damage, c.widthPx, c.heightPx);
    MarkDamage(&damage, c.changedX, c.changedY, c.changedX + 1, c.changedY + 1);
    PICTURE unmarked = second;
    unmarked.plane.bits = unmarked.pixels.data();
    const size_t elsewhere = size_t((c.changedY + 1) % c.heightPx) * size_t(c.widthPx);
    unmarked.pixels[elsewhere] ^= 0x00FFFFFFu;
    EnlargeDamaged(unmarked.plane, target.plane, c.scale, damage);
    ExpectEnlarged(target, second, c.scale);
    int left, top, right, bottom;
    DamageBounds(damage, c.widthPx, c.heightPx, &left, &top, &right, &bottom);
    EXPECT_EQ(left, c.changedX / ENLARGE_GROUP_PX * ENLARGE_GROUP_PX);
    EXPECT_EQ(right, std::min(left + ENLARGE_GROUP_PX, c.widthPx));
    EXPECT_EQ(top, c.changedY);
    EXPECT_EQ(bottom, c.changedY + 1);

    // A third picture that changes every pixel, marked by rows in two
    // halves: no group is left out.
    PICTURE third(c.widthPx, c.heightPx, 77);
    ClearDamage(&damage, c.widthPx, c.heightPx);
    EXPECT_EQ(std::count_if(damage.marks.begin(), damage.marks.end(), [](uint64_t m) { return m != 0; }), 0);
    MarkDamage(&damage, -3, 0, c.widthPx / 2 + 1, c.heightPx);
    MarkDamage(&damage, c.widthPx / 2, -1, c.widthPx + 9, c.heightPx + 2);
    EnlargeDamaged(third.plane, target.plane, c.scale, damage);
    ExpectEnlarged(target, third, c.scale);

    // A whole damage writes everything.
    PICTURE fourth(c.widthPx, c.heightPx, 5);
    EnlargeDamaged(fourth.plane, target.plane, c.scale, PLANE_DAMAGE{});
    ExpectEnlarged(target, fourth, c.scale);
}

constexpr int G = ENLARGE_GROUP_PX;
INSTANTIATE_TEST_SUITE_P(
    Planes, EnlargeTest,
    testing::Values(ENLARGE_CASE{"whole_groups_1x_last_pair", 4 * G, 5, 1, 2 * G + G - 1, 3},
                    ENLARGE_CASE{"whole_groups_2x_last_pair", 4 * G, 5, 2, 2 * G + G - 1, 3},
                    ENLARGE_CASE{"whole_groups_3x_last_pair", 4 * G, 5, 3, G - 2, 4},
                    ENLARGE_CASE{"tail_group_2x", 3 * G + 3, 4, 2, 3 * G + 2, 1},
                    ENLARGE_CASE{"tail_group_3x", 3 * G + 3, 4, 3, 3 * G, 0},
                    ENLARGE_CASE{"narrower_than_a_group_3x", G - 3, 3, 3, G - 4, 2},
                    ENLARGE_CASE{"first_pixel_2x", 2 * G + 1, 2, 2, 0, 0},
                    ENLARGE_CASE{"wider_than_a_word_of_marks_4x", 70 * G + 5, 3, 4, 69 * G + 1, 2}),
    [](const testing::TestParamInfo<ENLARGE_CASE>& info) { return std::string(info.param.name); });

// A larger plane too small for the whole picture takes what fits, and
// nothing past its edges.
TEST(EnlargeTest, TakesOnlyWhatFits) {
    PICTURE picture(10, 6, 5);
    std::vector<uint32_t> pixels(size_t(13) * size_t(9), UNTOUCHED);
    const PIXEL_PLANE to{pixels.data(), 13, 13, 9};  // 6 x 4 pixels of the picture at 2x
    EnlargeWhole(picture.plane, to, 2);
    EXPECT_EQ(EnlargedWidthPx(picture.plane, to, 2), 6);
    EXPECT_EQ(EnlargedHeightPx(picture.plane, to, 2), 4);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 13; ++x) {
            const uint32_t want = x < 12 && y < 8 ? picture.pixels[size_t(y / 2) * 10 + size_t(x / 2)] : UNTOUCHED;
            EXPECT_EQ(pixels[size_t(y) * 13 + size_t(x)], want) << x << "," << y;
        }
    }
}

// A restore from a picture with flat groups writes what a plain copy of
// the marked groups writes: flat groups as their pixel, others, the tail
// group past the last whole one among them, as they are.
TEST(EnlargeTest, RestoreWritesWhatACopyWrites) {
    constexpr int W = 83;  // ten whole groups and a tail of three pixels
    constexpr int H = 7;
    constexpr uint32_t BACKGROUND = 0xFF000000u;
    PICTURE base(W, H, 9);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // All but a few groups of the background, and those with one
            // other pixel each: a grid's.
            if ((x / ENLARGE_GROUP_PX + y) % 3 != 0 || x % ENLARGE_GROUP_PX != y % ENLARGE_GROUP_PX) {
                base.pixels[size_t(y) * W + size_t(x)] = BACKGROUND;
            }
        }
    }
    PLANE_DAMAGE flat;
    FindFlatGroups(base.plane, BACKGROUND, &flat);
    int flatGroups = 0;
    for (uint64_t m : flat.marks) flatGroups += std::popcount(m);
    EXPECT_GT(flatGroups, 0);
    EXPECT_LT(flatGroups, H * (W / ENLARGE_GROUP_PX));
    PLANE_DAMAGE damage;
    ClearDamage(&damage, W, H);
    MarkDamage(&damage, 0, 1, 30, 3);
    MarkDamage(&damage, 60, 0, W, H);
    PICTURE copied(W, H, 4);
    PICTURE restored(W, H, 4);
    CopyDamaged(base.plane, copied.plane, damage);
    RestoreDamaged(base.plane, restored.plane, damage, flat, BACKGROUND);
    EXPECT_EQ(restored.pixels, copied.pixels);
}

}  // namespace
