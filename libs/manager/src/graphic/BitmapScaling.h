#pragma once
// New bitmaps from old ones: two resizing policies for bitmaps that grow with what they
// hold, and a nearest-neighbour scaled copy.

#include "graphic/Bitmap.h"
#include "graphic/Geometry.h"
#include "smart_ptr/SmartPtr.h"

namespace hx {

// Nearest-neighbour copy of `srcRect` of `src` onto `dstRect` of `dst` (raw pixel
// coordinates, no origin); destination pixels whose source position falls outside `src`
// are left alone, the others get the source colour with fourth byte 0. Locks `src`, then `dst`.
void ScaleBitBlt(const Bitmap& src, Bitmap& dst, const Rect& srcRect, const Rect& dstRect);

namespace graphic {

// With the current size (w, h) (0 x 0 without a bitmap): grows to `size` + margin when `size`
// reaches w or h, shrinks to `size` when `size` + margin stays below (w, h) in (x, y) order,
// and otherwise keeps the bitmap. A new bitmap has the old one's alpha flag (true without
// one) and its content at the top-left corner.
SmartPtr<Bitmap> lazy_resize(const SmartPtr<Bitmap>& bitmap, const Point& size, unsigned margin);
// Grows to (max(w, point.x) + margin, max(h, point.y) + margin) when `point` reaches w or h.
SmartPtr<Bitmap> union_resize(const SmartPtr<Bitmap>& bitmap, const Point& point, unsigned margin);

} // namespace graphic
} // namespace hx
