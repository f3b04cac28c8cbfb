#pragma once
// A set of pixels in canonical banded form: equal pixel sets have equal box lists. Regions are
// reference-countable (SmartPtr<hx::Region>) but carry no lock; an owner sharing one across
// threads guards it. Coordinates lie in [-2147483647, 2147483647]: a rectangle edge of
// -2147483648 is stored as -2147483647, and moves beyond the range cut the region off there.

#include "graphic/Geometry.h"
#include "graphic/RegionEngine.h"
#include "smart_ptr/SmartPtr.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace hx {

class Region : public smart_ptr::Obj {
public:
    Region() = default;
    explicit Region(const Rect& rect);
    explicit Region(const Rectlist& rects);
    Region(const Region& other);
    Region(Region&& other) noexcept;
    Region& operator=(const Region& other);
    Region& operator=(Region&& other) noexcept;
    ~Region() override = default;

    void Reset(const Rect& rect);
    // The union of the list's non-empty rectangles.
    void SetRectsRgn(const Rectlist& rects);
    void CopyFrom(const Region& other) { *this = other; }
    // Takes `rects` unchanged as the box list: the caller guarantees the banded order (no empty
    // rectangles, sorted by top then left, bands merged) and the exact bounding box. False, with
    // the region unchanged, when the storage cannot be allocated.
    bool SetExtentsAndOrderedRects(const Rect& extents, const Rectlist& rects);
    void Clear();

    void OffsetRgn(const Point& d);
    void AddRect(const Rect& rect);
    // Unites with (x, y, x + w, y + h) when w and h are positive.
    void AddRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void SubRect(const Rect& rect);

    void AssignUnion(const Region& other);
    void AssignIntersect(const Region& other);
    void AssignSubtract(const Region& other);
    void AssignXor(const Region& other);
    Region Union(const Region& other) const;
    Region Intersect(const Region& other) const;
    Region Subtract(const Region& other) const;

    // The extents; (0, 0, 0, 0) for an empty region unless it was moved.
    Rect GetRgnBox() const;
    size_t NumRects() const { return mRegion.boxes.size(); }
    uint64_t Area() const;
    bool IsEmpty() const { return ZEmptyRegion(mRegion); }
    // True when empty or the extents start at non-negative coordinates.
    bool MightBeRelative() const;
    bool equals(const Region& other) const;
    // True when this region equals `other` moved by `d`.
    bool equals(const Region& other, const Point& d) const;
    // A strict order: extents first, then box count, then the boxes.
    bool Less(const Region& other) const;
    // Likeness in percent: 200 * area of the overlap / sum of both areas.
    int Derivation(const Region& other) const;
    bool PointInRegion(const Point& p) const;
    // 0 outside, 1 inside, 2 partly inside.
    int RectInRegion(const Rect& rect) const;
    // The first box holding `p`; (0, 0, 0, 0) when none does.
    Rect GetRectFromPoint(const Point& p) const;
    // The box of greatest area (the first on ties); (0, 0, 0, 0) when empty.
    Rect GetLargestIncludedRect() const;

    // The boxes as rectangles, bands top-down when yForward, boxes left to right when xForward;
    // with maxArea >= a box's width the box is cut into strips of at most maxArea pixels.
    // True when `out` is not empty.
    bool GetRegionData(Rectlist& out, bool xForward, bool yForward, int maxArea) const;
    // Multiplies by `mul`, snaps to `grid` (inwards or outwards) and divides by `div`; with
    // mul (1, 1) and div = grid the region becomes the indices of the grid cells it touches.
    void AssignScale(const Point& mul, const Point& grid, bool inward, const Point& div);
    // Appends the boxes snapped outwards to `grid`, merging each into the last rectangle of
    // `out` while their bounding box stays within `maxArea` pixels.
    void ScaleAndMinimzeCosts(const Point& grid, unsigned maxArea, Rectlist& out) const;
    // Replaces `out` by rectangles covering the region (they may overlap and cover more) that
    // balance `rectCost` per rectangle against `pixelCost` per pixel covered needlessly.
    void MinimizeRectCosts(int pixelCost, int rectCost, Rectlist& out) const;
    // The top part of the region holding at least `area` pixels, cut at a multiple of `step`
    // rows, with tops raised to 0.
    void GetAreaAsRegionData(unsigned area, int step, Rectlist& out) const;
    // Takes about `area` pixels out of the region, from its first or its last boxes.
    Region AssignSubtractArea(int area, bool fromStart);

    // True when the box list keeps the banded form.
    bool check_integrity() const { return ZCheckRegion(mRegion); }

private:
    friend std::ostream& operator<<(std::ostream& out, const Region& region);

    _ZRegion mRegion;
};

// "num rects <n> extents <x>,<y> <w>x<h>", then one indented "rect <x>,<y> <w>x<h>" line
// per box.
std::ostream& operator<<(std::ostream& out, const Region& region);

// A box of the region engine as the rectangle it covers.
inline Rect toRect(const Box& box) { return Rect{box.x1, box.y1, box.x2, box.y2}; }

} // namespace hx
