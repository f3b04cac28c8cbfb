#include "graphic/Region.h"

#include "log/FullLog.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <tuple>

namespace hx {
namespace {

Box toBox(const Rect& rect) { return Box{rect.left, rect.right, rect.top, rect.bottom}; }

void setRect(_ZRegion& region, const Rect& rect) { ZSetBox(region, rect.left, rect.top, rect.right, rect.bottom); }

// Unites the rectangles pairwise in a balanced tree, so n rectangles cost O(n log n) box
// merges instead of the O(n^2) of adding them one by one.
void uniteRange(Rectlist::const_iterator first, Rectlist::const_iterator last, _ZRegion& out)
{
    const auto count = last - first;
    if (count == 0)
        return ZSetBox(out, 0, 0, 0, 0);
    if (count == 1)
        return setRect(out, *first);
    _ZRegion upper, lower;
    uniteRange(first, first + count / 2, upper);
    uniteRange(first + count / 2, last, lower);
    ZUnionRegion(upper, lower, out);
}

uint64_t boxArea(const Box& box) { return toRect(box).area(); }

// "<x>,<y> <w>x<h>"; widths in 64 bits, as a box may span the whole coordinate range
std::ostream& writeBox(std::ostream& out, const Box& box)
{
    return out << box.x1 << "," << box.y1 << " " << int64_t{box.x2} - box.x1 << "x" << int64_t{box.y2} - box.y1;
}

auto boxKey(const Box& box) { return std::make_tuple(box.x1, box.y1, box.x2, box.y2); }

} // namespace

Region::Region(const Rect& rect) { setRect(mRegion, rect); }

Region::Region(const Rectlist& rects) { SetRectsRgn(rects); }

Region::Region(const Region& other) : Obj(other), mRegion(other.mRegion) {}

Region::Region(Region&& other) noexcept : Obj(other), mRegion(std::move(other.mRegion)) { other.Clear(); }

Region& Region::operator=(const Region& other)
{
    mRegion = other.mRegion;
    return *this;
}

Region& Region::operator=(Region&& other) noexcept
{
    std::swap(mRegion, other.mRegion);
    return *this;
}

void Region::Reset(const Rect& rect) { setRect(mRegion, rect); }

void Region::SetRectsRgn(const Rectlist& rects) { uniteRange(rects.begin(), rects.end(), mRegion); }

bool Region::SetExtentsAndOrderedRects(const Rect& extents, const Rectlist& rects)
{
    try {
        std::vector<Box> boxes(rects.size());
        std::transform(rects.begin(), rects.end(), boxes.begin(), toBox);
        mRegion.boxes = std::move(boxes);
    } catch (const std::bad_alloc&) {
        FullLog(LogError).site("libs/manager/src/graphic/Region", __LINE__) << "alloc failed\n";
        return false;
    }
    mRegion.extents = toBox(extents);
    return true;
}

void Region::Clear() { ZSetBox(mRegion, 0, 0, 0, 0); }

void Region::OffsetRgn(const Point& d) { ZOffsetRegion(mRegion, d.x, d.y); }

void Region::AddRect(const Rect& rect)
{
    if (rect.isEmpty())
        return;
    AssignUnion(Region(rect));
}

void Region::AddRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w > 0 && h > 0)
        ZUnionRectWithRegion(ZRectangle{x, y, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}, mRegion, mRegion);
}

void Region::SubRect(const Rect& rect)
{
    if (rect.isEmpty())
        return;
    AssignSubtract(Region(rect));
}

void Region::AssignUnion(const Region& other) { ZUnionRegion(mRegion, other.mRegion, mRegion); }
void Region::AssignIntersect(const Region& other) { ZIntersectRegion(mRegion, other.mRegion, mRegion); }
void Region::AssignSubtract(const Region& other) { ZSubtractRegion(mRegion, other.mRegion, mRegion); }
void Region::AssignXor(const Region& other) { ZXorRegion(mRegion, other.mRegion, mRegion); }

Region Region::Union(const Region& other) const
{
    Region result;
    ZUnionRegion(mRegion, other.mRegion, result.mRegion);
    return result;
}

Region Region::Intersect(const Region& other) const
{
    Region result;
    ZIntersectRegion(mRegion, other.mRegion, result.mRegion);
    return result;
}

Region Region::Subtract(const Region& other) const
{
    Region result;
    ZSubtractRegion(mRegion, other.mRegion, result.mRegion);
    return result;
}

Rect Region::GetRgnBox() const { return toRect(mRegion.extents); }

uint64_t Region::Area() const
{
    // Boxes are disjoint and within the coordinate range, so the sum stays below 2^64.
    uint64_t total = 0;
    for (const Box& box : mRegion.boxes)
        total += boxArea(box);
    return total;
}

bool Region::MightBeRelative() const { return IsEmpty() || (mRegion.extents.x1 >= 0 && mRegion.extents.y1 >= 0); }

bool Region::equals(const Region& other) const { return ZEqualRegion(mRegion, other.mRegion); }

bool Region::equals(const Region& other, const Point& d) const
{
    return ZEqualRegionWOffset(mRegion, other.mRegion, d.x, d.y);
}

bool Region::Less(const Region& other) const
{
    const Box& mine = mRegion.extents;
    const Box& theirs = other.mRegion.extents;
    const bool anyExtents = toRect(mine).area() != 0 || toRect(theirs).area() != 0;
    if (boxKey(mine) != boxKey(theirs) && anyExtents)
        return boxKey(mine) < boxKey(theirs);
    if (NumRects() != other.NumRects())
        return NumRects() < other.NumRects();
    if (NumRects() <= 1)
        return false;
    const auto differ = std::mismatch(mRegion.boxes.begin(), mRegion.boxes.end(), other.mRegion.boxes.begin());
    return differ.first != mRegion.boxes.end() && boxKey(*differ.first) < boxKey(*differ.second);
}

int Region::Derivation(const Region& other) const
{
    // Two areas of up to 2^64 each: the sum and the scaled overlap need more than 64 bits.
    const unsigned __int128 total = static_cast<unsigned __int128>(Area()) + other.Area();
    if (total == 0)
        return 0;
    return static_cast<int>(200 * static_cast<unsigned __int128>(Intersect(other).Area()) / total);
}

bool Region::PointInRegion(const Point& p) const { return ZPointInRegion(mRegion, p.x, p.y); }

int Region::RectInRegion(const Rect& rect) const
{
    return ZRectInRegion(mRegion, rect.left, rect.top, static_cast<uint32_t>(rect.width()),
                         static_cast<uint32_t>(rect.height()));
}

Rect Region::GetRectFromPoint(const Point& p) const
{
    for (const Box& box : mRegion.boxes) {
        if (box.x1 <= p.x && p.x < box.x2 && box.y1 <= p.y && p.y < box.y2)
            return toRect(box);
    }
    return Rect{};
}

Rect Region::GetLargestIncludedRect() const
{
    const auto largest = std::max_element(mRegion.boxes.begin(), mRegion.boxes.end(),
                                          [](const Box& a, const Box& b) { return boxArea(a) < boxArea(b); });
    return largest == mRegion.boxes.end() ? Rect{} : toRect(*largest);
}

std::ostream& operator<<(std::ostream& out, const Region& region)
{
    const _ZRegion& engine = region.mRegion;
    writeBox(out << "num rects " << engine.boxes.size() << " extents ", engine.extents) << std::endl;
    FullLog::incTab(1);
    for (const Box& box : engine.boxes)
        writeBox(tab(out) << "rect ", box) << std::endl;
    FullLog::incTab(-1);
    return out;
}

} // namespace hx
