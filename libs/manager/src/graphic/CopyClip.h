#pragma once
// Clipping of bitmap copies: each form yields a source rectangle and a destination rectangle
// of equal size such that copying the first onto the second stays inside both bitmaps. An
// empty result has its right edge on its left and its bottom on its top.

#include "graphic/Geometry.h"

namespace hx::graphic {

// The copy of `srcRect` whose top-left corner lands on `dstPos`; the bitmaps start at (0, 0)
// and have the sizes given.
void clip(Rect& dstOut, const Point& dstSize, const Point& dstPos, Rect& srcOut, const Point& srcSize, const Rect& srcRect);
// The source bitmap covers `srcBounds`.
void clip(Rect& dstOut, const Point& dstSize, const Point& dstPos, Rect& srcOut, const Rect& srcBounds, const Rect& srcRect);
// Both bitmaps cover the bounds given; `dstPos` is relative to the top-left corner of `dstBounds`.
void clip(Rect& dstOut, const Rect& dstBounds, const Point& dstPos, Rect& srcOut, const Rect& srcBounds, const Rect& srcRect);

} // namespace hx::graphic
