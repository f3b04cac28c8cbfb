#pragma once
// Pixel loops shared by the bitmap operations.

#include "graphic/Bitmap.h"
#include "graphic/Geometry.h"

#include <cstddef>
#include <cstdint>

namespace hx::graphic {

// The blend of two pixels: p with weight w, q with weight 255 - w, per colour channel,
// shifted right by 8; the fourth byte of the result is 0. Red and blue are worked out
// together in one word: each 16-bit lane stays below 65536.
inline uint32_t blendPixels(uint32_t p, uint32_t q, uint32_t w)
{
    const uint32_t v = 255 - w;
    const uint32_t redBlue = (((p & 0xFF00FF) * w + (q & 0xFF00FF) * v) >> 8) & 0xFF00FF;
    const uint32_t green = (((p & 0xFF00) * w + (q & 0xFF00) * v) >> 8) & 0xFF00;
    return redBlue | green;
}

// Rows that do not overlap: the compiler may work on several pixels per step.
template <class Op> void transformSeparateRow(uint32_t* __restrict d, const uint32_t* __restrict s, int n, Op op)
{
    for (int k = 0; k < n; ++k)
        d[k] = op(s[k], d[k]);
}

// Each target pixel d of the rectangle at `to` becomes op(s, d), s being the pixel at the same
// place in `from` of the source; both rectangles lie inside their buffers.
template <class Op>
void transformRows(uint32_t* target, int targetWidth, const Point& to, const uint32_t* source, int sourceWidth,
                   const Rect& from, Op op)
{
    const int n = from.right - from.left;
    for (int i = 0; i < from.bottom - from.top; ++i) {
        const uint32_t* s = source + static_cast<size_t>(from.top + i) * sourceWidth + from.left;
        uint32_t* d = target + static_cast<size_t>(to.y + i) * targetWidth + to.x;
        if (s + n <= d || d + n <= s) {
            transformSeparateRow(d, s, n, op);
            continue;
        }
        for (int k = 0; k < n; ++k)
            d[k] = op(s[k], d[k]);
    }
}

// Each pixel d of `target` at `from` moved by `offset` becomes op(s, d), s being the pixel
// of `source` at `from`; the caller has cut `from` to both bitmaps.
template <class Op> void transformFrom(Bitmap& target, const Bitmap& source, const Rect& from, const Point& offset, Op op)
{
    transformRows(target.pixels(), target.width(), Point(from.left + offset.x, from.top + offset.y), source.pixels(),
                  source.width(), from, op);
}

// Each pixel p of `rect` (inside the bitmap) becomes op(p).
template <class Op> void transformRect(Bitmap& bitmap, const Rect& rect, Op op)
{
    // Bounds in locals: pixel stores might otherwise change them, as far as the compiler knows.
    const int n = rect.right - rect.left, width = bitmap.width();
    for (int y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = bitmap.pixels() + static_cast<size_t>(y) * width + rect.left;
        for (int k = 0; k < n; ++k)
            row[k] = op(row[k]);
    }
}

} // namespace hx::graphic
