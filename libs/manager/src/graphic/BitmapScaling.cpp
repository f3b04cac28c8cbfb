/*
 * Stretches a rectangle of one bitmap into another by picking single source pixels, without
 * blending, and resizes bitmaps with their contents. The two resize functions work out the wanted
 * size and leave the rest to `resized`, which returns the given bitmap if it already has that size
 * and otherwise a new one. Callers must therefore go on with the returned pointer, which may or
 * may not be the old object.
 */
#include "graphic/BitmapScaling.h"

#include "graphic/CoordinateRange.h"

#include <algorithm>
#include <vector>

namespace hx {

namespace {

SmartPtr<Bitmap> resized(const SmartPtr<Bitmap>& bitmap, int64_t width, int64_t height)
{
    const Point size(graphic::clampToCoordinate(width), graphic::clampToCoordinate(height));
    if (bitmap && bitmap->size() == size)
        return bitmap;
    SmartPtr<Bitmap> fresh(new Bitmap(size, bitmap ? bitmap->hasAlpha() : true));
    // BitBltCopy clips, so a smaller bitmap keeps the top left part.
    if (bitmap)
        fresh->BitBltCopy(Point(), *bitmap, Rect(0, 0, bitmap->width(), bitmap->height()));
    return fresh;
}

Point currentSize(const SmartPtr<Bitmap>& bitmap) { return bitmap ? bitmap->size() : Point(); }

// `value` after n single-precision additions of `step`, as the copy walks. Once an addition
// leaves the value unchanged all further ones do too, so far positions cost little.
float advance(float value, float step, int64_t n)
{
    for (; n > 0; --n) {
        // At 16777216, for example, a step of 0.5 is lost in rounding.
        const float next = value + step;
        if (next == value)
            break;
        value = next;
    }
    return value;
}

} // namespace

void ScaleBitBlt(const Bitmap& src, Bitmap& dst, const Rect& srcRect, const Rect& dstRect)
{
    threading::LockableGuard sourceGuard(const_cast<Bitmap*>(&src));
    threading::LockableGuard targetGuard(&dst);
    if (dstRect.isEmpty())
        return;
    const float rowStep = static_cast<float>(srcRect.height()) / static_cast<float>(dstRect.height());
    // Positions lose their fraction when read: 3 columns stretched to 6 give a step of 0.5 and the
    // source columns 0, 0, 1, 1, 2, 2.
    const float columnStep = static_cast<float>(srcRect.width()) / static_cast<float>(dstRect.width());

    // The source column of each destination column inside `dst`: the same for every row.
    // Columns and rows before the bitmap still advance the source position, step by step.
    const int32_t firstColumn = std::max(dstRect.left, 0), endColumn = std::min(dstRect.right, dst.width());
    const int32_t firstRow = std::max(dstRect.top, 0), endRow = std::min(dstRect.bottom, dst.height());
    if (firstColumn >= endColumn || firstRow >= endRow)
        return;
    float s = advance(static_cast<float>(srcRect.left), columnStep, int64_t{firstColumn} - dstRect.left);
    std::vector<float> sourceColumns;
    sourceColumns.reserve(static_cast<size_t>(endColumn - firstColumn));
    for (int32_t k = firstColumn; k < endColumn; ++k, s += columnStep)
        sourceColumns.push_back(s);

    float t = advance(static_cast<float>(srcRect.top), rowStep, int64_t{firstRow} - dstRect.top);
    for (int32_t j = firstRow; j < endRow; ++j, t += rowStep) {
        // Source positions outside the bitmap leave the target pixels as they are. The test must
        // precede the casts to unsigned, which a negative position must not reach.
        if (!(t >= 0 && t < static_cast<float>(src.height())))
            continue;
        uint32_t* row = dst.pixels() + static_cast<size_t>(j) * dst.width();
        for (int32_t k = firstColumn; k < endColumn; ++k) {
            const float column = sourceColumns[static_cast<size_t>(k - firstColumn)];
            if (column >= 0 && column < static_cast<float>(src.width()))
                row[k] = src.getPixel(static_cast<unsigned>(column), static_cast<unsigned>(t)) & 0x00FFFFFF;
        }
    }
}

namespace graphic {

SmartPtr<Bitmap> lazy_resize(const SmartPtr<Bitmap>& bitmap, const Point& size, unsigned margin)
{
    const Point current = currentSize(bitmap);
    // One side that reaches the current size is enough: 100 x 100 asked for again with margin 10
    // becomes 110 x 110. A null bitmap counts as Point().
    if (size.x >= current.x || size.y >= current.y)
        return resized(bitmap, int64_t{size.x} + margin, int64_t{size.y} + margin);
    const int64_t withMarginX = int64_t{size.x} + margin, withMarginY = int64_t{size.y} + margin;
    // Shrinking drops the margin. From 100 x 100 with margin 10, a wish for 80 x 80 gives exactly
    // that, while 95 x 95 keeps the bitmap, as 105 is not below 100.
    if (withMarginX < current.x || (withMarginX == current.x && withMarginY < current.y))
        return resized(bitmap, size.x, size.y);
    return bitmap;
}

SmartPtr<Bitmap> union_resize(const SmartPtr<Bitmap>& bitmap, const Point& point, unsigned margin)
{
    const Point current = currentSize(bitmap);
    // A coordinate equal to the size already lies outside, as the last column is size - 1. From
    // 100 x 50, the point (120, 30) with margin 10 gives 130 x 60.
    if (point.x < current.x && point.y < current.y)
        return bitmap;
    return resized(bitmap, int64_t{std::max(current.x, point.x)} + margin, int64_t{std::max(current.y, point.y)} + margin);
}

} // namespace graphic
} // namespace hx
