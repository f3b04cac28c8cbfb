#include "graphic/CopyClip.h"

#include "graphic/CoordinateRange.h"

#include <algorithm>
#include <cstdint>

namespace hx::graphic {

namespace {

Point sizeOf(const Rect& r) { return Point(clampToCoordinate(r.width()), clampToCoordinate(r.height())); }

} // namespace

void clip(Rect& dstOut, const Point& dstSize, const Point& dstPos, Rect& srcOut, const Point& srcSize, const Rect& srcRect)
{
    const int64_t dx = int64_t{dstPos.x} - srcRect.left, dy = int64_t{dstPos.y} - srcRect.top;
    const int64_t left = std::max<int64_t>({srcRect.left, 0, -dx}), top = std::max<int64_t>({srcRect.top, 0, -dy});
    int64_t right = std::min<int64_t>({srcRect.right, srcSize.x, dstSize.x - dx});
    int64_t bottom = std::min<int64_t>({srcRect.bottom, srcSize.y, dstSize.y - dy});
    if (left >= right || top >= bottom) {
        right = left;
        bottom = top;
    }
    srcOut = clampedRect(left, top, right, bottom);
    dstOut = clampedRect(left + dx, top + dy, right + dx, bottom + dy);
}

void clip(Rect& dstOut, const Point& dstSize, const Point& dstPos, Rect& srcOut, const Rect& srcBounds, const Rect& srcRect)
{
    clip(dstOut, dstSize, dstPos, srcOut, sizeOf(srcBounds), movedRect(srcRect, -int64_t{srcBounds.left}, -int64_t{srcBounds.top}));
    srcOut = movedRect(srcOut, srcBounds.left, srcBounds.top);
}

void clip(Rect& dstOut, const Rect& dstBounds, const Point& dstPos, Rect& srcOut, const Rect& srcBounds, const Rect& srcRect)
{
    clip(dstOut, sizeOf(dstBounds), dstPos, srcOut, srcBounds, srcRect);
    dstOut = movedRect(dstOut, dstBounds.left, dstBounds.top);
}

} // namespace hx::graphic
