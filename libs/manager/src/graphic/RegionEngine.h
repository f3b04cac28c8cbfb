#pragma once
// Banded region arithmetic: a pixel set held as boxes sorted in y-x bands.
//
// Invariants after every operation:
//  1. boxes are sorted by y1, then x1;
//  2. the boxes of a band share y1 and y2, bands do not overlap and run top to bottom;
//  3. within a band boxes neither overlap nor touch;
//  4. vertically adjacent bands never have the same x1/x2 pairs (they are merged);
//  5. extents is the exact bounding box, all 0 for an empty region (unless it was moved).
// So a pixel set has exactly one box list, and equality is a box-by-box comparison.
// Every result may be one of the operands. Coordinates stay within
// [kRegionCoordMin, kCoordMax]; moves and sizes beyond it are cut off at its ends.

#include <cstdint>
#include <vector>

namespace hx {

// x1 and y1 inclusive, x2 and y2 exclusive; a stored box has x1 < x2 and y1 < y2.
struct Box {
    int32_t x1 = 0;
    int32_t x2 = 0;
    int32_t y1 = 0;
    int32_t y2 = 0;

    friend bool operator==(const Box& a, const Box& b)
    {
        return a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2;
    }
    friend bool operator!=(const Box& a, const Box& b) { return !(a == b); }
};

// A rectangle as origin and size; 32 bits wide so that large regions are not cut down.
struct ZRectangle {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct _ZRegion {
    std::vector<Box> boxes;
    Box extents;

    int64_t count() const { return static_cast<int64_t>(boxes.size()); }
    int64_t capacity() const { return static_cast<int64_t>(boxes.capacity()); }
};

void ZClipBox(const _ZRegion& region, ZRectangle& out);
// 0 (nothing changed) for a rectangle without width or height, else 1.
int ZUnionRectWithRegion(const ZRectangle& rect, const _ZRegion& source, _ZRegion& result);
void ZUnionRegion(const _ZRegion& a, const _ZRegion& b, _ZRegion& result);
void ZIntersectRegion(const _ZRegion& a, const _ZRegion& b, _ZRegion& result);
void ZSubtractRegion(const _ZRegion& minuend, const _ZRegion& subtrahend, _ZRegion& result);
void ZXorRegion(const _ZRegion& a, const _ZRegion& b, _ZRegion& result);
void ZOffsetRegion(_ZRegion& region, int64_t dx, int64_t dy);
// Moves every edge inwards by dx and dy (outwards when negative); 0 when both are 0, else 1.
int ZShrinkRegion(_ZRegion& region, int32_t dx, int32_t dy);
bool ZEmptyRegion(const _ZRegion& region);
bool ZEqualRegion(const _ZRegion& a, const _ZRegion& b);
// True when a equals b moved by (dx, dy).
bool ZEqualRegionWOffset(const _ZRegion& a, const _ZRegion& b, int64_t dx, int64_t dy);
bool ZPointInRegion(const _ZRegion& region, int32_t x, int32_t y);

enum RectInRegionResult { RectangleOut = 0, RectangleIn = 1, RectanglePart = 2 };
RectInRegionResult ZRectInRegion(const _ZRegion& region, int32_t x, int32_t y, uint32_t width, uint32_t height);

// Replaces the region by the box (cut to the coordinate range); empty when it has no area.
void ZSetBox(_ZRegion& region, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
// True when the box list keeps every invariant above.
bool ZCheckRegion(const _ZRegion& region);

} // namespace hx
