// The copies between bitmaps and between a bitmap and a byte buffer.
#include "graphic/Bitmap.h"

#include "graphic/CoordinateRange.h"
#include "graphic/CopyClip.h"
#include "graphic/PixelRows.h"
#include "mem/MemoryAtomList.h"

#include <cstring>

namespace hx {

using graphic::blendPixels;
using graphic::transformFrom;
using threading::LockableGuard;

namespace {

// Copies the rows of `from` in `source` to the same-sized rectangle at `to` in `target`;
// the two may be one bitmap with overlapping rectangles.
void copyRows(uint32_t* target, int targetWidth, const Point& to, const uint32_t* source, int sourceWidth, const Rect& from)
{
    const size_t rowBytes = static_cast<size_t>(from.width()) * sizeof(uint32_t);
    // Within one bitmap, moving down must start at the last row: with rows 0 to 2 going to 1 to 3,
    // copying row 0 first would destroy row 1 before it is read. memmove covers the overlap within
    // a row.
    const bool upwards = target == source && to.y > from.top;
    for (int i = 0; i < from.bottom - from.top; ++i) {
        const int row = upwards ? from.bottom - from.top - 1 - i : i;
        std::memmove(target + static_cast<size_t>(to.y + row) * targetWidth + to.x,
                     source + static_cast<size_t>(from.top + row) * sourceWidth + from.left, rowBytes);
    }
}

bool inside(const Rect& rect, const Rect& bounds) { return rect.intersection(bounds) == rect; }

} // namespace

// The offset that, added to source coordinates, brings the top left corner of the region's box to
// `point`, counted from the origin. With origin (10, 10), point (5, 0) and box corner (3, 4) it is
// (12, 6). The sums are 64 bits wide so that they cannot overflow; callers copy nothing when there
// is no offset.
std::optional<Point> Bitmap::placement(const Point& point, const Region& region) const
{
    const Point o = GetOrigin();
    const Rect box = region.GetRgnBox();
    return graphic::pointInRange(int64_t{o.x} + point.x - box.left, int64_t{o.y} + point.y - box.top);
}

Rectlist Bitmap::copyArea(Region area, const Bitmap& source, const Point& offset) const
{
    area.AssignIntersect(Region(source.bounds()));
    // The target's bounds are moved back into source coordinates, so that neither reading nor
    // writing leaves its bitmap. A target 100 wide with offset 30 admits source columns -30 to 69.
    area.AssignIntersect(Region(graphic::movedRect(bounds(), -int64_t{offset.x}, -int64_t{offset.y})));
    Rectlist rects;
    rects.reserve(8);
    area.GetRegionData(rects, true, true, 0);
    return rects;
}

Rectlist Bitmap::regionCopyArea(const Region& region, const Bitmap& source, const Point& offset, bool clipAtTarget) const
{
    Region area(region);
    if (clips()) {
        Region clip(GetClipping());
        // Here the clipping is meant in target coordinates and must move back to meet the region;
        // otherwise it applies to source coordinates as it stands.
        if (clipAtTarget)
            clip.OffsetRgn(Point(-offset.x, -offset.y));
        area.AssignIntersect(clip);
    }
    return copyArea(area, source, offset);
}

void Bitmap::BitBlt(const Point& point, const Bitmap& source, const Region& region, bool opacity)
{
    LockableGuard guard(this);
    const std::optional<Point> offset = placement(point, region);
    if (!offset)
        return;
    for (const Rect& r : regionCopyArea(region, source, *offset, true)) {
        // Without alpha the rows are copied whole, fourth byte included. Otherwise the source's
        // fourth byte is the blending weight, and `opacity` swaps the two pixels, which reverses
        // what that weight means.
        if (!source.m_hasAlpha)
            copyRows(m_pixels.get(), m_width, Point(r.left + offset->x, r.top + offset->y), source.m_pixels.get(),
                     source.m_width, r);
        else if (opacity)
            transformFrom(*this, source, r, *offset, [](uint32_t s, uint32_t d) { return blendPixels(s, d, s >> 24); });
        else
            transformFrom(*this, source, r, *offset, [](uint32_t s, uint32_t d) { return blendPixels(d, s, s >> 24); });
    }
}

void Bitmap::BitBlt(const Point& point, const Bitmap& source, const Region& region, int destinationShift, int sourceShift)
{
    // 24 is the highest shift at which a whole byte still fits into the pixel.
    if (destinationShift < 0 || destinationShift > 24 || sourceShift < 0 || sourceShift > 24)
        return;
    LockableGuard guard(this);
    const std::optional<Point> offset = placement(point, region);
    if (!offset)
        return;
    const uint32_t keep = ~(0xFFu << destinationShift);
    for (const Rect& r : regionCopyArea(region, source, *offset, false))
        transformFrom(*this, source, r, *offset, [keep, sourceShift, destinationShift](uint32_t s, uint32_t d) {
            // With destination shift 24 and source shift 16, the source 0x00AB1234 over 0x11223344
            // gives 0xAB223344.
            return (d & keep) | (((s >> sourceShift) & 0xFF) << destinationShift);
        });
}

void Bitmap::BitBltAlpha(const Point& point, const Bitmap& source, const Rect& rect)
{
    LockableGuard guard(this);
    LockableGuard sourceGuard(source.lockable());
    // `point` is a displacement from the rectangle's own place, not a target corner; origin and
    // clipping are not used.
    const std::optional<Point> position = graphic::pointInRange(int64_t{rect.left} + point.x, int64_t{rect.top} + point.y);
    if (!position)
        return;
    Rect to, from;
    graphic::clip(to, size(), *position, from, source.size(), rect);
    transformFrom(*this, source, from, Point(to.left - from.left, to.top - from.top),
                  [](uint32_t s, uint32_t d) { return blendPixels(d, s, s >> 24); });
}

void Bitmap::BitBltCopy(const Point& point, const Bitmap& source, const Rect& rect)
{
    LockableGuard guard(this);
    const Point o = GetOrigin();
    Rect to, from;
    // A sum beyond the coordinate range is clamped here, where placement would cancel the copy.
    graphic::clip(to, size(), Point(graphic::clampToCoordinate(int64_t{point.x} + o.x),
                                    graphic::clampToCoordinate(int64_t{point.y} + o.y)),
                  from, source.size(), rect);
    if (!from.isEmpty())
        copyRows(m_pixels.get(), m_width, Point(to.left, to.top), source.m_pixels.get(), source.m_width, from);
}

// `point` is itself the offset from source to target; origin, clipping and the alpha flag play no
// part.
void Bitmap::BitBltCopyRegionEx(const Point& point, const Bitmap& source, const Region& region)
{
    LockableGuard guard(this);
    for (const Rect& r : copyArea(region, source, point))
        copyRows(m_pixels.get(), m_width, Point(r.left + point.x, r.top + point.y), source.m_pixels.get(), source.m_width, r);
}

ErrorID Bitmap::BitBlt(const Rect& rect, mem::MemoryAtomList& in)
{
    LockableGuard guard(this);
    // Comes before the bounds test, so an empty rectangle succeeds wherever it lies.
    if (rect.isEmpty())
        return NoError;
    if (!inside(rect, bounds()))
        return hx_WrongParameter;
    const uint64_t rowBytes = rect.width() * sizeof(uint32_t);
    // Checked before the first pop_front, so that too short a list is refused with bitmap and list
    // unchanged. Surplus bytes stay in the list.
    if (in.length() < rowBytes * rect.height())
        return sl_DataContentError;
    for (int y = rect.top; y < rect.bottom; ++y)
        in.pop_front(pixelAt(rect.left, y), static_cast<uint32_t>(rowBytes));
    return NoError;
}

// Appends the rows from top to bottom without padding, the layout that the reading BitBlt takes
// for a rectangle of the same size.
ErrorID Bitmap::BitBlt(mem::MemoryAtomList& out, const Rect& rect) const
{
    LockableGuard guard(lockable());
    if (rect.isEmpty())
        return NoError;
    if (!inside(rect, bounds()))
        return hx_WrongParameter;
    for (int y = rect.top; y < rect.bottom; ++y)
        out.push_back(pixelAt(rect.left, y), static_cast<uint32_t>(rect.width() * sizeof(uint32_t)));
    return NoError;
}

} // namespace hx
