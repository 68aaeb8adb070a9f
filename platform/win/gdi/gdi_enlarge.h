// A picture drawn at one pixel per pixel shown at a whole scale: each pixel
// as a scale x scale block of the plane it is shown on, what a
// nearest-pixel enlargement shows, for the whole picture or only for the
// groups of pixels that a drawing marked as changed. Pure pixel code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/gdi/gdi_line.h"

// Pixels of a row marked, and shown, as one: at 2x 64 bytes of each row of
// the larger plane.
constexpr int ENLARGE_GROUP_PX = 8;

// The groups of ENLARGE_GROUP_PX pixels of a picture's rows that changed
// since the picture before: group g of row y is bit g % 64 of
// marks[y * words + g / 64]. Whole: every pixel, marks or not.
struct PLANE_DAMAGE {
    bool whole = true;
    int widthPx = 0;
    int heightPx = 0;
    int words = 0;      // marks per row
    int top = 0;        // every marked group lies in rows [top, bottom)
    int bottom = 0;
    int left = 0;       // ... and in pixels [left, right), whole groups
    int right = 0;
    std::vector<uint64_t> marks;
};

// Nothing changed, on a picture of widthPx x heightPx pixels.
void ClearDamage(PLANE_DAMAGE* damage, int widthPx, int heightPx);
// [left, right) x [top, bottom) changed, clipped to the picture.
void MarkDamage(PLANE_DAMAGE* damage, int left, int top, int right, int bottom);
// What either marked (two damages of one size; a whole one makes it whole).
void AddDamage(PLANE_DAMAGE* damage, const PLANE_DAMAGE& more);
// The smallest [left, right) x [top, bottom) that holds every marked
// group, clipped to the picture; the whole picture for a whole damage
// (width, height: its size), all 0 for none.
void DamageBounds(const PLANE_DAMAGE& damage, int width, int height, int* left, int* top, int* right,
                  int* bottom);
// Copies the marked groups (all of it, for a whole damage) from one plane
// to another of the damage's size.
void CopyDamaged(const PIXEL_PLANE& from, const PIXEL_PLANE& to, const PLANE_DAMAGE& damage);

// The groups of a picture that are one pixel throughout (bit g % 64 of
// flat->marks[y * words + g / 64], as damage marks), for RestoreDamaged:
// a background's groups, that a copy need not read.
void FindFlatGroups(const PIXEL_PLANE& picture, uint32_t pixel, PLANE_DAMAGE* flat);

// CopyDamaged from a picture whose flat groups (FindFlatGroups, of the
// same size) are written as the pixel they hold instead of read.
void RestoreDamaged(const PIXEL_PLANE& from, const PIXEL_PLANE& to, const PLANE_DAMAGE& damage,
                    const PLANE_DAMAGE& flat, uint32_t flatPixel);

// The part of from that to holds at scale: min(from.widthPx, to.widthPx /
// scale) by min(from.heightPx, to.heightPx / scale) pixels of from.
int EnlargedWidthPx(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale);
int EnlargedHeightPx(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale);

// Every pixel of that part of from enlarged into to.
void EnlargeWhole(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale);

// With to showing from's picture before enlarged already: only the groups
// of that part that damage marks are written (all of it for a whole
// damage). At scale 1 a copy.
void EnlargeDamaged(const PIXEL_PLANE& from, const PIXEL_PLANE& to, int scale, const PLANE_DAMAGE& damage);
