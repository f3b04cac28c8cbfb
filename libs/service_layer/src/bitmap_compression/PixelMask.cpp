/*
 * Turns a region into the pixel selection of a 16 x 16 tile, replacing whatever the mask held
 * before.
 */
#include "bitmap_compression/PixelMask.h"

#include "graphic/Region.h"

#include <algorithm>

namespace service {

template <> int PixelMask<16, 16>::AddMask(const hx::Region& region)
{
    // the classifier hands whole tiles as one rectangle of the tile's area
    if (region.NumRects() == 1 && region.Area() == static_cast<uint64_t>(kPixels)) {
        *this = filled();
        return kPixels;
    }
    clear();
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    int area = 0;
    for (const hx::Rect& rect : rects) {
        const int left = std::max(0, rect.left), right = std::min(16, rect.right);
        const int top = std::max(0, rect.top), bottom = std::min(16, rect.bottom);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x)
                set(x, y);
        }
        // Both sides are held at zero before multiplying: a rectangle from (20, 20) to (30, 30)
        // clips to -4 by -4, which would otherwise add 16 to the area.
        area += std::max(0, right - left) * std::max(0, bottom - top);
    }
    return area;
}

} // namespace service
