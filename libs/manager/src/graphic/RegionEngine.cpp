#include "graphic/RegionEngine.h"

#include "graphic/GeometryMath.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace hx {
namespace {

using geometry::clampToInt32;
using geometry::kRegionCoordMin;

using BoxIter = std::vector<Box>::const_iterator;

// Band handlers append boxes spanning [top, bottom) to the output band being built.
using OverlapHandler = void (*)(std::vector<Box>& out, BoxIter b1, BoxIter end1, BoxIter b2, BoxIter end2,
                                int32_t top, int32_t bottom);
using NonOverlapHandler = void (*)(std::vector<Box>& out, BoxIter b, BoxIter end, int32_t top, int32_t bottom);

int32_t clampCoord(int64_t value) { return clampToInt32(value, kRegionCoordMin); }

BoxIter bandEnd(BoxIter band, BoxIter end)
{
    return std::find_if(band, end, [y1 = band->y1](const Box& b) { return b.y1 != y1; });
}

bool sameSpans(const std::vector<Box>& boxes, size_t first, size_t second, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (boxes[first + i].x1 != boxes[second + i].x1 || boxes[first + i].x2 != boxes[second + i].x2)
            return false;
    }
    return true;
}

// Merges the band at `current` into the band at `previous` when it continues it downwards with
// the same spans. Answers where the band is that the next appended band is compared with.
size_t coalesce(std::vector<Box>& boxes, size_t previous, size_t current)
{
    const size_t end = boxes.size();
    size_t currentEnd = current;
    while (currentEnd < end && boxes[currentEnd].y1 == boxes[current].y1)
        ++currentEnd;
    const size_t currentCount = currentEnd - current;

    size_t nextPrevious = current;
    if (currentEnd != end) { // several bands were appended: later bands meet the last one
        nextPrevious = end - 1;
        while (nextPrevious > current && boxes[nextPrevious - 1].y1 == boxes[end - 1].y1)
            --nextPrevious;
    }

    if (previous == current || current - previous != currentCount ||
        boxes[previous].y2 != boxes[current].y1 || !sameSpans(boxes, previous, current, currentCount))
        return nextPrevious;

    const int32_t newBottom = boxes[current].y2;
    for (size_t i = previous; i < current; ++i)
        boxes[i].y2 = newBottom;
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(current),
                boxes.begin() + static_cast<std::ptrdiff_t>(currentEnd));
    return previous;
}

void appendBand(std::vector<Box>& out, BoxIter b, BoxIter end, int32_t top, int32_t bottom)
{
    for (; b != end; ++b)
        out.push_back({b->x1, b->x2, top, bottom});
}

void unionOverlap(std::vector<Box>& out, BoxIter b1, BoxIter end1, BoxIter b2, BoxIter end2, int32_t top,
                  int32_t bottom)
{
    const size_t bandStart = out.size();
    auto add = [&](const Box& box) {
        if (out.size() > bandStart && out.back().x2 >= box.x1)
            out.back().x2 = std::max(out.back().x2, box.x2); // touching boxes merge
        else
            out.push_back({box.x1, box.x2, top, bottom});
    };
    while (b1 != end1 && b2 != end2)
        add(b1->x1 < b2->x1 ? *b1++ : *b2++);
    for (; b1 != end1; ++b1)
        add(*b1);
    for (; b2 != end2; ++b2)
        add(*b2);
}

void intersectOverlap(std::vector<Box>& out, BoxIter b1, BoxIter end1, BoxIter b2, BoxIter end2, int32_t top,
                      int32_t bottom)
{
    while (b1 != end1 && b2 != end2) {
        const int32_t x1 = std::max(b1->x1, b2->x1);
        const int32_t x2 = std::min(b1->x2, b2->x2);
        if (x1 < x2)
            out.push_back({x1, x2, top, bottom});
        const int32_t end = std::min(b1->x2, b2->x2);
        if (b1->x2 == end)
            ++b1;
        if (b2->x2 == end)
            ++b2;
    }
}

void subtractOverlap(std::vector<Box>& out, BoxIter m, BoxIter mEnd, BoxIter s, BoxIter sEnd, int32_t top,
                     int32_t bottom)
{
    int32_t edge = m->x1;
    auto nextMinuend = [&] {
        if (++m != mEnd)
            edge = m->x1;
    };
    auto passSubtrahend = [&] { // the subtrahend box covers the pixels up to its x2
        edge = s->x2;
        if (edge >= m->x2)
            nextMinuend();
        else
            ++s;
    };
    while (m != mEnd && s != sEnd) {
        if (s->x2 <= edge) {
            ++s;
        } else if (s->x1 <= edge) {
            passSubtrahend();
        } else if (s->x1 < m->x2) {
            out.push_back({edge, s->x1, top, bottom});
            passSubtrahend();
        } else {
            if (m->x2 > edge)
                out.push_back({edge, m->x2, top, bottom});
            nextMinuend();
        }
    }
    while (m != mEnd) {
        out.push_back({edge, m->x2, top, bottom});
        nextMinuend();
    }
}

// The band sweep under union, intersection and subtraction. The result is built aside, so it
// may be one of the operands; its extents are left to the caller.
void regionOp(_ZRegion& result, const _ZRegion& r1, const _ZRegion& r2, OverlapHandler overlap,
              NonOverlapHandler nonOverlap1, NonOverlapHandler nonOverlap2)
{
    std::vector<Box> out;
    out.reserve(2 * std::max(r1.boxes.size(), r2.boxes.size()));

    BoxIter b1 = r1.boxes.begin(), end1 = r1.boxes.end();
    BoxIter b2 = r2.boxes.begin(), end2 = r2.boxes.end();
    size_t previousBand = 0;
    int32_t sweep = std::min(r1.extents.y1, r2.extents.y1);

    auto coalesceFrom = [&](size_t bandStart) {
        if (out.size() != bandStart)
            previousBand = coalesce(out, previousBand, bandStart);
    };

    while (b1 != end1 && b2 != end2) {
        const BoxIter band1End = bandEnd(b1, end1);
        const BoxIter band2End = bandEnd(b2, end2);

        size_t bandStart = out.size();
        int32_t overlapTop;
        if (b1->y1 < b2->y1) {
            const int32_t top = std::max(b1->y1, sweep), bottom = std::min(b1->y2, b2->y1);
            if (top < bottom && nonOverlap1)
                nonOverlap1(out, b1, band1End, top, bottom);
            overlapTop = b2->y1;
        } else if (b2->y1 < b1->y1) {
            const int32_t top = std::max(b2->y1, sweep), bottom = std::min(b2->y2, b1->y1);
            if (top < bottom && nonOverlap2)
                nonOverlap2(out, b2, band2End, top, bottom);
            overlapTop = b1->y1;
        } else {
            overlapTop = b1->y1;
        }
        coalesceFrom(bandStart);

        sweep = std::min(b1->y2, b2->y2);
        bandStart = out.size();
        if (sweep > overlapTop)
            overlap(out, b1, band1End, b2, band2End, overlapTop, sweep);
        coalesceFrom(bandStart);

        if (b1->y2 == sweep)
            b1 = band1End;
        if (b2->y2 == sweep)
            b2 = band2End;
    }

    auto flushRest = [&](BoxIter b, BoxIter end, NonOverlapHandler handler) {
        if (b == end || !handler)
            return;
        const size_t bandStart = out.size();
        while (b != end) {
            const BoxIter band = bandEnd(b, end);
            handler(out, b, band, std::max(b->y1, sweep), b->y2);
            b = band;
        }
        coalesceFrom(bandStart);
    };
    flushRest(b1, end1, nonOverlap1);
    flushRest(b2, end2, nonOverlap2);

    if (out.size() < out.capacity() / 2)
        out.shrink_to_fit();
    result.boxes = std::move(out);
}

void computeExtents(_ZRegion& region)
{
    if (region.boxes.empty()) {
        region.extents = Box{};
        return;
    }
    Box extents{region.boxes.front().x1, region.boxes.front().x2, region.boxes.front().y1, region.boxes.back().y2};
    for (const Box& box : region.boxes) {
        extents.x1 = std::min(extents.x1, box.x1);
        extents.x2 = std::max(extents.x2, box.x2);
    }
    region.extents = extents;
}

bool extentsOverlap(const Box& a, const Box& b)
{
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

bool contains(const Box& outer, const Box& inner)
{
    return outer.x1 <= inner.x1 && outer.x2 >= inner.x2 && outer.y1 <= inner.y1 && outer.y2 >= inner.y2;
}

void copyRegion(const _ZRegion& source, _ZRegion& destination)
{
    if (&source != &destination)
        destination = source;
}

void clear(_ZRegion& region)
{
    region.boxes.clear();
    region.extents = Box{};
}

// Rebuilds the region from boxes that keep the band order but may have lost area or the band
// merging (after cutting at the coordinate range).
void rebuildFromOrderedBoxes(_ZRegion& region, const std::vector<Box>& boxes)
{
    std::vector<Box> out;
    out.reserve(boxes.size());
    size_t previousBand = 0;
    for (BoxIter b = boxes.begin(); b != boxes.end();) {
        const BoxIter band = bandEnd(b, boxes.end());
        const size_t bandStart = out.size();
        std::copy_if(b, band, std::back_inserter(out), [](const Box& x) { return x.x1 < x.x2 && x.y1 < x.y2; });
        if (out.size() != bandStart)
            previousBand = coalesce(out, previousBand, bandStart);
        b = band;
    }
    region.boxes = std::move(out);
    computeExtents(region);
}

enum class Axis { Horizontal, Vertical };
using Combine = void (*)(const _ZRegion&, const _ZRegion&, _ZRegion&);

void moveAlong(_ZRegion& region, Axis axis, int64_t distance)
{
    ZOffsetRegion(region, axis == Axis::Horizontal ? distance : 0, axis == Axis::Vertical ? distance : 0);
}

// Erodes (with intersection) or dilates (with union) the region along one axis by `distance`,
// combining shifted copies in steps of powers of two.
void deflate(_ZRegion& region, _ZRegion& s, _ZRegion& t, int64_t distance, Axis axis, Combine combine)
{
    copyRegion(region, s);
    for (int64_t step = 1; distance != 0; step *= 2) {
        if (distance & step) {
            moveAlong(region, axis, -step);
            combine(region, s, region);
            distance -= step;
            if (distance == 0)
                break;
        }
        copyRegion(s, t);
        moveAlong(s, axis, -step);
        combine(s, t, s);
    }
}

} // namespace

void ZSetBox(_ZRegion& region, int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    const Box box{clampCoord(x1), clampCoord(x2), clampCoord(y1), clampCoord(y2)};
    clear(region);
    if (box.x1 < box.x2 && box.y1 < box.y2) {
        region.boxes.push_back(box);
        region.extents = box;
    }
}

void ZClipBox(const _ZRegion& region, ZRectangle& out)
{
    const Box& e = region.extents;
    out.x = e.x1;
    out.y = e.y1;
    out.width = static_cast<uint32_t>(int64_t{e.x2} - e.x1);
    out.height = static_cast<uint32_t>(int64_t{e.y2} - e.y1);
}

int ZUnionRectWithRegion(const ZRectangle& rect, const _ZRegion& source, _ZRegion& result)
{
    if (rect.width == 0 || rect.height == 0)
        return 0;
    _ZRegion box;
    ZSetBox(box, rect.x, rect.y, int64_t{rect.x} + rect.width, int64_t{rect.y} + rect.height);
    ZUnionRegion(source, box, result);
    return 1;
}

void ZUnionRegion(const _ZRegion& a, const _ZRegion& b, _ZRegion& result)
{
    if (&a == &b || a.boxes.empty())
        return copyRegion(b, result);
    if (b.boxes.empty())
        return copyRegion(a, result);
    if (a.boxes.size() == 1 && contains(a.extents, b.extents))
        return copyRegion(a, result);
    if (b.boxes.size() == 1 && contains(b.extents, a.extents))
        return copyRegion(b, result);

    const Box extents{std::min(a.extents.x1, b.extents.x1), std::max(a.extents.x2, b.extents.x2),
                      std::min(a.extents.y1, b.extents.y1), std::max(a.extents.y2, b.extents.y2)};
    regionOp(result, a, b, unionOverlap, appendBand, appendBand);
    result.extents = extents;
}

void ZIntersectRegion(const _ZRegion& a, const _ZRegion& b, _ZRegion& result)
{
    if (a.boxes.empty() || b.boxes.empty() || !extentsOverlap(a.extents, b.extents))
        return clear(result);
    regionOp(result, a, b, intersectOverlap, nullptr, nullptr);
    computeExtents(result);
}

void ZSubtractRegion(const _ZRegion& minuend, const _ZRegion& subtrahend, _ZRegion& result)
{
    if (minuend.boxes.empty() || subtrahend.boxes.empty() || !extentsOverlap(minuend.extents, subtrahend.extents))
        return copyRegion(minuend, result);
    regionOp(result, minuend, subtrahend, subtractOverlap, appendBand, nullptr);
    computeExtents(result);
}

void ZXorRegion(const _ZRegion& a, const _ZRegion& b, _ZRegion& result)
{
    _ZRegion aOnly, bOnly;
    ZSubtractRegion(a, b, aOnly);
    ZSubtractRegion(b, a, bOnly);
    ZUnionRegion(aOnly, bOnly, result);
}

void ZOffsetRegion(_ZRegion& region, int64_t dx, int64_t dy)
{
    const Box& e = region.extents;
    const bool staysInRange = e.x1 + dx >= kRegionCoordMin && e.x2 + dx <= geometry::kCoordMax &&
                              e.y1 + dy >= kRegionCoordMin && e.y2 + dy <= geometry::kCoordMax;
    auto moved = [dx, dy](const Box& b) {
        return Box{clampCoord(b.x1 + dx), clampCoord(b.x2 + dx), clampCoord(b.y1 + dy), clampCoord(b.y2 + dy)};
    };
    if (staysInRange || region.boxes.empty()) {
        for (Box& box : region.boxes)
            box = moved(box);
        region.extents = moved(region.extents);
        return;
    }
    // Boxes pushed over the end of the coordinate range are cut off there.
    std::vector<Box> boxes;
    boxes.reserve(region.boxes.size());
    std::transform(region.boxes.begin(), region.boxes.end(), std::back_inserter(boxes), moved);
    rebuildFromOrderedBoxes(region, boxes);
}

int ZShrinkRegion(_ZRegion& region, int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return 0;
    _ZRegion s, t;
    const int64_t absX = std::abs(int64_t{dx}), absY = std::abs(int64_t{dy});
    if (dx != 0)
        deflate(region, s, t, 2 * absX, Axis::Horizontal, dx < 0 ? ZUnionRegion : ZIntersectRegion);
    if (dy != 0)
        deflate(region, s, t, 2 * absY, Axis::Vertical, dy < 0 ? ZUnionRegion : ZIntersectRegion);
    ZOffsetRegion(region, absX, absY);
    return 1;
}

bool ZEmptyRegion(const _ZRegion& region) { return region.boxes.empty(); }

bool ZEqualRegion(const _ZRegion& a, const _ZRegion& b) { return ZEqualRegionWOffset(a, b, 0, 0); }

bool ZEqualRegionWOffset(const _ZRegion& a, const _ZRegion& b, int64_t dx, int64_t dy)
{
    if (a.boxes.size() != b.boxes.size())
        return false;
    if (a.boxes.empty())
        return true;
    auto same = [dx, dy](const Box& p, const Box& q) {
        return p.x1 == q.x1 + dx && p.x2 == q.x2 + dx && p.y1 == q.y1 + dy && p.y2 == q.y2 + dy;
    };
    return same(a.extents, b.extents) && std::equal(a.boxes.begin(), a.boxes.end(), b.boxes.begin(), same);
}

bool ZPointInRegion(const _ZRegion& region, int32_t x, int32_t y)
{
    return std::any_of(region.boxes.begin(), region.boxes.end(),
                       [x, y](const Box& b) { return b.x1 <= x && x < b.x2 && b.y1 <= y && y < b.y2; });
}

RectInRegionResult ZRectInRegion(const _ZRegion& region, int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    const Box rect{x, clampCoord(int64_t{x} + width), y, clampCoord(int64_t{y} + height)};
    // A rectangle without pixels has none inside the region.
    if (region.boxes.empty() || width == 0 || height == 0 || !extentsOverlap(region.extents, rect))
        return RectangleOut;

    bool partIn = false, partOut = false;
    int32_t row = rect.y1;
    for (const Box& box : region.boxes) {
        if (box.y2 <= row)
            continue;
        if (box.y1 > row) { // rows between the bands lie outside
            partOut = true;
            if (partIn || box.y1 >= rect.y2)
                break;
            row = box.y1;
        }
        if (box.x2 <= rect.x1)
            continue;
        if (box.x1 > rect.x1) {
            partOut = true;
            if (partIn)
                break;
        }
        if (box.x1 < rect.x2) {
            partIn = true;
            if (partOut)
                break;
        }
        if (box.x2 < rect.x2)
            break;
        row = box.y2;
        if (row >= rect.y2)
            break;
    }
    if (!partIn)
        return RectangleOut;
    return row < rect.y2 ? RectanglePart : RectangleIn;
}

bool ZCheckRegion(const _ZRegion& region)
{
    const std::vector<Box>& boxes = region.boxes;
    if (boxes.empty()) // the zero extents may have been moved
        return region.extents.x1 == region.extents.x2 && region.extents.y1 == region.extents.y2;
    _ZRegion rebuilt;
    rebuildFromOrderedBoxes(rebuilt, boxes);
    if (rebuilt.boxes != boxes || rebuilt.extents != region.extents)
        return false;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        if (box.x1 >= box.x2 || box.y1 >= box.y2)
            return false;
        if (i == 0)
            continue;
        const Box& before = boxes[i - 1];
        const bool sameBand = before.y1 == box.y1;
        if (sameBand ? (before.y2 != box.y2 || before.x2 >= box.x1) : before.y2 > box.y1)
            return false;
    }
    return true;
}

} // namespace hx
