// The layered bitmap's operations between bitmaps and against pictures: moving tiles from a
// received bitmap into the one that is painted, copying a rectangle, comparing, hashing, and
// finding where a picture no longer matches the reference layer. Rectangles and regions come
// from callers that take them from peers, so each is cut to the grid it reads and every moved
// position is computed wide before it is checked.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/ReferenceTile.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/Crc.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace service::bmp_processing {

namespace {

int32_t mergingClamp(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min() + int64_t{1},
                                                    std::numeric_limits<int32_t>::max()));
}

// The positions of `rect` moved by (dx, dy), which must lie at 0 or beyond and inside the tile cap.
hx::ErrorID mergingTarget(const hx::Rect& rect, int64_t dx, int64_t dy, hx::Rect& target)
{
    const int64_t left = rect.left + dx, top = rect.top + dy;
    const int64_t right = rect.right + dx, bottom = rect.bottom + dy;
    if (left < 0 || top < 0)
        return hx::hx_WrongParameter;
    if (right > LayeredBitmapEx::kMaxTilesPerSide || bottom > LayeredBitmapEx::kMaxTilesPerSide)
        return hx::hx_OutOfRessource;
    target = hx::Rect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
    return hx::NoError;
}

bool mergingMaskSet(const hx::BitArray& mask, int32_t x, int32_t y)
{
    return x < mask.width() && y < mask.height() && mask.IsSet(x, y);
}

hx::Rectlist mergingRects(const hx::Region& region)
{
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    return rects;
}

int64_t mergingTileOf(int64_t pixel)
{
    return pixel >= 0 ? pixel / kTileSide : -((-pixel + kTileSide - 1) / kTileSide);
}

// The picture's pixels from `at` on, laid over `part` of a tile, still give the tile's codes.
bool mergingReferenceMatches(const ReferenceTile& tile, const hx::Bitmap& picture, const hx::Point& at,
                             const hx::Rect& part)
{
    // copied into a tile of their own, so that no address outside the picture is formed
    uint32_t pixels[kTilePixels];
    const size_t rowBytes = static_cast<size_t>(part.width()) * sizeof(uint32_t);
    for (int32_t y = part.top; y < part.bottom; ++y) {
        const size_t row = static_cast<size_t>(at.y + y - part.top);
        std::memcpy(&pixels[y * kTileSide + part.left], picture.pixels() + row * picture.width() + at.x, rowBytes);
    }
    return tile.equals(pixels, kTileSide, part);
}

} // namespace

hx::ErrorID LayeredBitmapEx::Update(const hx::Point& offset, LayeredBitmapEx& source, const hx::Rect& rect,
                                    LAYER from, LAYER to, const hx::BitArray& mask)
{
    return Update(offset, source, hx::Region(rect), from, to, mask);
}

hx::ErrorID LayeredBitmapEx::Update(const hx::Point& offset, LayeredBitmapEx& source, const hx::Region& region,
                                    LAYER from, LAYER to, const hx::BitArray& mask)
{
    if (&source == this)
        return hx::hx_WrongParameter;
    const hx::Region inside = region.Intersect(hx::Region(source.clipped(region.GetRgnBox())));
    if (inside.IsEmpty())
        return hx::NoError;
    hx::Rect target;
    if (hx::ErrorID error = mergingTarget(inside.GetRgnBox(), offset.x, offset.y, target))
        return error;
    if (hx::ErrorID error = PreserveWorkSize(target, LAYER_NONE))
        return error;
    for (const hx::Rect& part : mergingRects(inside))
        moveTiles(offset, source, part, from, to, mask);
    return hx::NoError;
}

void LayeredBitmapEx::moveTiles(const hx::Point& offset, LayeredBitmapEx& source, const hx::Rect& rect, LAYER from,
                                LAYER to, const hx::BitArray& mask)
{
    const int first = std::max<int>(from, LAYER_PALETTE);
    const int end = std::min<int>(to, LAYER_NONE);
    // bottom row up and right to left, so that a move down or right never overtakes itself
    for (int32_t y = rect.bottom - 1; y >= rect.top; --y) {
        for (int32_t x = rect.right - 1; x >= rect.left; --x) {
            if (!mergingMaskSet(mask, x, y))
                continue;
            const int32_t tx = x + offset.x, ty = y + offset.y;
            for (int layer = first; layer < end; ++layer) {
                TileGrid& here = mLayers[layer];
                TileGrid& there = source.mLayers[layer];
                MicroTile* tile = there.present() ? there.take(x, y) : nullptr;
                if (tile)
                    presentLayer(LAYER(layer));
                if (here.present())
                    here.put(tx, ty, tile);
            }
        }
    }
}

hx::ErrorID LayeredBitmapEx::Clone(const LayeredBitmapEx& source, const hx::Rect& rect)
{
    const hx::Rect inside = source.clipped(rect);
    if (inside.isEmpty())
        return hx::NoError;
    const int64_t dx = -int64_t{rect.left}, dy = -int64_t{rect.top};
    hx::Rect target;
    if (hx::ErrorID error = mergingTarget(inside, dx, dy, target))
        return error;
    if (hx::ErrorID error = PreserveWorkSize(target, LAYER_NONE))
        return error;
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        for (int32_t x = inside.left; x < inside.right; ++x) {
            for (int layer = LAYER_PALETTE; layer < LAYER_NONE; ++layer) {
                const MicroTile* tile = source.mLayers[layer].at(x, y);
                if (!tile)
                    continue;
                presentLayer(LAYER(layer));
                mLayers[layer].put(int32_t(x + dx), int32_t(y + dy), tile->Clone());
            }
        }
    }
    return hx::NoError;
}

bool LayeredBitmapEx::equals(const LayeredBitmapEx& other, LAYER from, LAYER to) const
{
    if (mSize != other.mSize)
        return false;
    const int first = std::max<int>(from, LAYER_PALETTE);
    const int end = std::min<int>(to, LAYER_NONE);
    for (int32_t y = mSize.y - 1; y >= 0; --y) {
        for (int32_t x = mSize.x - 1; x >= 0; --x) {
            for (int layer = first; layer < end; ++layer) {
                const MicroTile* mine = mLayers[layer].at(x, y);
                const MicroTile* theirs = other.mLayers[layer].at(x, y);
                if (!mine && !theirs)
                    continue;
                // Every pixel is compared: with no pixel selected a true-colour tile would
                // match any other.
                if (!mine || !theirs || !mine->equals(*theirs, TileMask::g_allSet))
                    return false;
            }
        }
    }
    return true;
}

uint16_t LayeredBitmapEx::GetHash(LAYER layer, const hx::Region& region) const
{
    hx::Crc16 crc;
    if (!hasLayer(layer))
        return 0;
    for (const hx::Rect& rect : mergingRects(region))
        GetHash(crc, layer, rect);
    return crc.value();
}

void LayeredBitmapEx::GetHash(hx::Crc16& crc, LAYER layer, const hx::Rect& rect) const
{
    if (!hasLayer(layer))
        return;
    const hx::Rect inside = clipped(rect);
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        for (int32_t x = inside.left; x < inside.right; ++x) {
            if (const MicroTile* tile = mLayers[layer].at(x, y))
                tile->UpdateHash(crc);
        }
    }
}

bool LayeredBitmapEx::CheckForDifference(const hx::Point& a, const hx::Point& b, const hx::Region& region,
                                         const hx::Bitmap& picture, int margin, hx::Region& out) const
{
    if (region.IsEmpty())
        return false;
    if (!hasLayer(LAYER_REFERENCE)) {
        hx::Rect box = region.GetRgnBox();
        box.top = mergingClamp(int64_t{box.top} - margin);
        box.bottom = mergingClamp(int64_t{box.bottom} + margin);
        out.AddRect(box);
        return true;
    }
    const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    const TileGrid& references = mLayers[LAYER_REFERENCE];
    const hx::Rect pictureBounds = picture.hasBuffer() ? hx::Rect(0, 0, picture.width(), picture.height()) : hx::Rect();
    bool added = false;
    for (const hx::Rect& rect : mergingRects(region)) {
        const hx::Rect inside = rect.intersection(pictureBounds);
        if (inside.isEmpty())
            continue;
        // the rectangle in grid pixels, and the tiles it touches
        const int64_t left = inside.left + dx, top = inside.top + dy;
        const int64_t right = inside.right + dx, bottom = inside.bottom + dy;
        for (int64_t ty = mergingTileOf(top); ty * kTileSide < bottom; ++ty) {
            for (int64_t tx = mergingTileOf(left); tx * kTileSide < right; ++tx) {
                const int64_t x0 = tx * kTileSide, y0 = ty * kTileSide;
                const hx::Rect part(int32_t(std::max(left, x0) - x0), int32_t(std::max(top, y0) - y0),
                                    int32_t(std::min(right, x0 + kTileSide) - x0),
                                    int32_t(std::min(bottom, y0 + kTileSide) - y0));
                // the part in picture pixels
                const hx::Point at(int32_t(x0 + part.left - dx), int32_t(y0 + part.top - dy));
                const bool inGrid = tx < mSize.x && ty < mSize.y && tx >= 0 && ty >= 0;
                const MicroTile* tile = inGrid ? references.at(int32_t(tx), int32_t(ty)) : nullptr;
                if (tile && mergingReferenceMatches(static_cast<const ReferenceTile&>(*tile), picture, at, part))
                    continue;
                const hx::Rect changed(mergingClamp(int64_t{at.x} - margin), mergingClamp(int64_t{at.y} - margin),
                                       mergingClamp(int64_t{at.x} + part.width() + margin),
                                       mergingClamp(int64_t{at.y} + part.height() + margin));
                const hx::Rect snapped = changed.Snap(hx::Point(kTileSide, kTileSide));
                if (!snapped.isEmpty()) {
                    out.AddRect(snapped);
                    added = true;
                }
            }
        }
    }
    return added;
}

} // namespace service::bmp_processing
