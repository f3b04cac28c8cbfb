#include "tools/Regions.h"

#include <cstdint>
#include <limits>

namespace tools {

namespace {

// The exclusive edge after an inclusive one; a QRect reaching the last integer keeps it, as the
// system's regions end there anyway.
int32_t regionsExclusiveEdge(int inclusive)
{
    return inclusive == std::numeric_limits<int32_t>::max() ? inclusive : inclusive + 1;
}

} // namespace

QRegion Region2QRegion(const hx::Region& region)
{
    hx::Rectlist rects;
    // maxArea 0: the boxes whole, never cut into strips
    region.GetRegionData(rects, true, true, 0);
    QRegion result;
    for (const hx::Rect& r : rects)
        if (r.left < r.right && r.top < r.bottom)
            result += QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    return result;
}

hx::Region QRegion2Region(const QRegion& region)
{
    hx::Region result;
    for (const QRect& r : region)
        result.AddRect(hx::Rect(r.left(), r.top(), regionsExclusiveEdge(r.right()), regionsExclusiveEdge(r.bottom())));
    return result;
}

} // namespace tools
