// Recorded pictures: a plane that its owner draws whole again and again (the
// scope panel, 100 times a second in AutoScan) is drawn only where the new
// picture differs from the last one, and says where that is.
//
// The fills and lines of a picture are kept, not drawn, as it is made. At
// its end (or when something reads the plane first) the new list is held
// against the last picture's. The part both begin with, the screen and its
// graticule, is kept drawn on a plane of its own, the base. What the last
// picture drew after it is put back from the base (its groups of the
// background alone written, not read: most of them, and the reads are
// what such a copy waits for), the new picture's own fills and lines
// after it are drawn, and the groups of pixels that either touched are
// the picture's damage. A picture equal to the last one draws
// nothing. One whose first fill does not cover the plane, or that begins
// otherwise than the last, is drawn in full and damages the whole plane.
#include "platform/win/gdi/gdi_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/gdi/gdi_enlarge.h"
#include "platform/win/gdi/gdi_surface.h"

static_assert(ENLARGE_GROUP_PX == 8, "MarkOp finds a pixel's group with a shift by 3");

namespace {

enum OP_KIND : uint8_t { OP_FILL, OP_THIN_LINES, OP_WIDE_LINES };

// One fill or polyline as the plane gets it: clipped fills, points as
// given, the pixel written.
struct PLANE_OP {
    OP_KIND kind = OP_FILL;
    uint32_t pixel = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // fills
    int widthPx = 0;                               // wide lines
    size_t first = 0;                              // lines: their points in the list's points
    int count = 0;
};

}  // namespace

struct FRAME_RECORD {
    PIXEL_PLANE plane;
    bool drawing = false;          // between BeginRecordedFrame and EndRecordedFrame
    bool atOnce = false;           // the picture so far is drawn; what follows is drawn as it comes
    bool planeHoldsLast = false;   // the plane shows the last picture, nothing else
    std::vector<PLANE_OP> ops, lastOps;
    std::vector<POINT> points, lastPoints;

    std::vector<uint32_t> base;    // the first baseOps of the last picture, drawn alone
    size_t baseOps = 0;
    bool baseValid = false;
    PLANE_DAMAGE baseFlat;         // the base's groups of its first fill's pixel alone
    uint32_t baseFill = 0;         // ... that pixel

    PLANE_DAMAGE suffix;           // what this picture drew after the base
    bool suffixKnown = false;      // ... everything of it, marked
    PLANE_DAMAGE lastSuffix;       // the same of the last picture
    bool lastSuffixKnown = false;
    PLANE_DAMAGE damage;           // what this picture changed
};

namespace {

FRAME_RECORD* Recording = nullptr;  // the picture being recorded now

bool IsRecorded(const PIXEL_PLANE& plane) {
    return Recording && Recording->drawing && plane.bits == Recording->plane.bits;
}

PIXEL_PLANE BasePlane(FRAME_RECORD* record) {
    return PIXEL_PLANE{record->base.data(), record->plane.widthPx, record->plane.widthPx, record->plane.heightPx};
}

bool SameOp(const PLANE_OP& a, const std::vector<POINT>& aPoints, const PLANE_OP& b,
            const std::vector<POINT>& bPoints) {
    if (a.kind != b.kind || a.pixel != b.pixel) return false;
    if (a.kind == OP_FILL) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    return a.widthPx == b.widthPx && a.count == b.count &&
           std::memcmp(aPoints.data() + a.first, bPoints.data() + b.first, size_t(a.count) * sizeof(POINT)) == 0;
}

// How many ops this picture and the last begin with alike.
size_t CommonBeginning(const FRAME_RECORD* r) {
    const size_t n = std::min(r->ops.size(), r->lastOps.size());
    size_t k = 0;
    while (k < n && SameOp(r->ops[k], r->points, r->lastOps[k], r->lastPoints)) ++k;
    return k;
}

// The pixels an op may write: its fill, or for lines the box of each
// segment (one pen width around it for wide ones). Consecutive thin
// segments that stay within one column of groups make one box of that
// column's groups, from their highest point to their lowest: a trace's
// steep segments are marked once per column, not row by row each.
void MarkOp(PLANE_DAMAGE* damage, const PLANE_OP& op, const POINT* points) {
    if (op.kind == OP_FILL) {
        MarkDamage(damage, op.left, op.top, op.right, op.bottom);
        return;
    }
    if (op.kind == OP_WIDE_LINES) {
        const int margin = op.widthPx / 2 + 1;
        for (int i = 1; i < op.count; ++i) {
            const POINT& a = points[i - 1];
            const POINT& b = points[i];
            MarkDamage(damage, std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin,
                       std::max(a.x, b.x) + 1 + margin, std::max(a.y, b.y) + 1 + margin);
        }
        return;
    }
    // The box of the points so far in one column of groups, rows inclusive.
    int column = points[0].x >> 3;  // floor: ENLARGE_GROUP_PX is 8
    int top = points[0].y;
    int bottom = top;
    for (int i = 1; i < op.count; ++i) {
        const int x = points[i].x;
        const int y = points[i].y;
        if ((x >> 3) == column) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            continue;
        }
        // The segment to this point leaves the column.
        MarkDamage(damage, column * ENLARGE_GROUP_PX, top, (column + 1) * ENLARGE_GROUP_PX, bottom + 1);
        const POINT& from = points[i - 1];
        MarkDamage(damage, std::min(int(from.x), x), std::min(int(from.y), y), std::max(int(from.x), x) + 1,
                   std::max(int(from.y), y) + 1);
        column = x >> 3;
        top = bottom = y;
    }
    MarkDamage(damage, column * ENLARGE_GROUP_PX, top, (column + 1) * ENLARGE_GROUP_PX, bottom + 1);
}

void DrawOp(const PIXEL_PLANE& plane, const PLANE_OP& op, const POINT* points) {
    switch (op.kind) {
    case OP_FILL:
        FillPlaneArea(plane, op.left, op.top, op.right, op.bottom, op.pixel);
        break;
    case OP_THIN_LINES:
        DrawThinPolyline(plane, points, op.count, op.pixel);
        break;
    case OP_WIDE_LINES:
        DrawWidePolyline(plane, points, op.count, op.widthPx, op.pixel);
        break;
    }
}

// Draws ops [from, to) on the plane, marking them into the suffix.
void DrawOpsMarked(FRAME_RECORD* r, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        const POINT* points = r->points.data() + r->ops[i].first;
        DrawOp(r->plane, r->ops[i], points);
        MarkOp(&r->suffix, r->ops[i], points);
    }
}

// The first op fills the whole plane: what the picture shows does not
// depend on what the plane showed before it.
bool CoversPlane(const FRAME_RECORD* r) {
    if (r->ops.empty()) return false;
    const PLANE_OP& op = r->ops[0];
    return op.kind == OP_FILL && op.left == 0 && op.top == 0 && op.right == r->plane.widthPx &&
           op.bottom == r->plane.heightPx;
}

// The picture recorded so far goes on the plane; from here on its fills
// and lines are drawn as they come. At the end of a picture equal to the
// last one, nothing is drawn, and the answer is true.
bool DrawRecorded(FRAME_RECORD* r, bool atEnd) {
    const size_t k = CommonBeginning(r);
    const int w = r->plane.widthPx;
    const int h = r->plane.heightPx;
    r->atOnce = true;
    if (atEnd && r->planeHoldsLast && k == r->ops.size() && k == r->lastOps.size()) {
        ClearDamage(&r->damage, w, h);
        return true;
    }
    ClearDamage(&r->suffix, w, h);
    r->suffixKnown = true;
    if (r->baseValid && r->baseOps <= k) {
        // The base is this picture's beginning too.
        if (r->planeHoldsLast && r->lastSuffixKnown) {
            RestoreDamaged(BasePlane(r), r->plane, r->lastSuffix, r->baseFlat, r->baseFill);
            r->damage = r->lastSuffix;
        } else {
            EnlargeWhole(BasePlane(r), r->plane, 1);
            r->damage.whole = true;
        }
        DrawOpsMarked(r, r->baseOps, r->ops.size());
        return false;
    }
    r->damage.whole = true;
    if (k >= 1 && CoversPlane(r)) {
        // A new base: the beginning this picture shares with the last.
        r->base.resize(size_t(w) * size_t(h));
        const PIXEL_PLANE base = BasePlane(r);
        for (size_t i = 0; i < k; ++i) DrawOp(base, r->ops[i], r->points.data() + r->ops[i].first);
        r->baseFill = r->ops[0].pixel;
        FindFlatGroups(base, r->baseFill, &r->baseFlat);
        r->baseOps = k;
        r->baseValid = true;
        EnlargeWhole(base, r->plane, 1);
        DrawOpsMarked(r, k, r->ops.size());
        return false;
    }
    r->baseValid = false;
    r->suffixKnown = false;
    for (const PLANE_OP& op : r->ops) DrawOp(r->plane, op, r->points.data() + op.first);
    return false;
}

void Take(FRAME_RECORD* r, const PLANE_OP& op) {
    r->ops.push_back(op);
    if (!r->atOnce) return;
    const POINT* points = r->points.data() + op.first;
    DrawOp(r->plane, op, points);
    if (r->suffixKnown) MarkOp(&r->suffix, op, points);
}

}  // namespace

FRAME_RECORD* NewFrameRecord() { return new FRAME_RECORD; }

void FreeFrameRecord(FRAME_RECORD* record) {
    if (Recording == record) Recording = nullptr;
    delete record;
}

void ForgetFrame(FRAME_RECORD* record) {
    if (record) record->planeHoldsLast = false;
}

const PLANE_DAMAGE* FrameDamage(const FRAME_RECORD* record) { return record ? &record->damage : nullptr; }

void BeginRecordedFrame(FRAME_RECORD* record, const PIXEL_PLANE& surface) {
    if (Recording && Recording != record && Recording->drawing) EndRecordedFrame(Recording);
    FRAME_RECORD* r = record;
    if (r->plane.bits != surface.bits || r->plane.stridePx != surface.stridePx ||
        r->plane.widthPx != surface.widthPx || r->plane.heightPx != surface.heightPx) {
        // Another plane: nothing of the last picture is there.
        r->plane = surface;
        r->planeHoldsLast = false;
        r->baseValid = false;
        r->lastSuffixKnown = false;
        r->lastOps.clear();
        r->lastPoints.clear();
    }
    r->ops.clear();
    r->points.clear();
    r->drawing = true;
    r->atOnce = false;
    r->suffixKnown = false;
    Recording = r;
}

void EndRecordedFrame(FRAME_RECORD* record) {
    FRAME_RECORD* r = record;
    if (!r->drawing) return;
    const bool unchanged = !r->atOnce && DrawRecorded(r, true);
    if (!unchanged) {
        // What the last picture drew after the base, put back, and what this one drew there.
        if (!r->damage.whole && r->suffixKnown) {
            AddDamage(&r->damage, r->suffix);
        } else {
            r->damage.whole = true;
        }
        std::swap(r->lastSuffix, r->suffix);
        r->lastSuffixKnown = r->suffixKnown && r->baseValid;
    }
    r->damage.widthPx = r->plane.widthPx;
    r->damage.heightPx = r->plane.heightPx;
    r->lastOps.swap(r->ops);
    r->lastPoints.swap(r->points);
    r->planeHoldsLast = true;
    r->drawing = false;
    if (Recording == r) Recording = nullptr;
}

bool RecordFill(const PIXEL_PLANE& plane, int left, int top, int right, int bottom, uint32_t pixel) {
    if (!IsRecorded(plane)) return false;
    PLANE_OP op;
    op.kind = OP_FILL;
    op.pixel = pixel;
    op.left = std::max(left, 0);
    op.top = std::max(top, 0);
    op.right = std::min(right, plane.widthPx);
    op.bottom = std::min(bottom, plane.heightPx);
    if (op.left < op.right && op.top < op.bottom) Take(Recording, op);
    return true;
}

bool RecordPolyline(const PIXEL_PLANE& plane, const POINT* points, int count, int widthPx, uint32_t pixel) {
    if (!IsRecorded(plane)) return false;
    FRAME_RECORD* r = Recording;
    PLANE_OP op;
    op.kind = widthPx == 1 ? OP_THIN_LINES : OP_WIDE_LINES;
    op.pixel = pixel;
    op.widthPx = widthPx;
    op.first = r->points.size();
    op.count = count;
    r->points.insert(r->points.end(), points, points + count);
    Take(r, op);
    return true;
}

void BeforePlaneAccess(const PIXEL_PLANE& plane, bool writes) {
    if (!IsRecorded(plane)) return;
    FRAME_RECORD* r = Recording;
    if (!r->atOnce) DrawRecorded(r, false);
    if (writes) r->suffixKnown = false;  // a write that is not marked
}
