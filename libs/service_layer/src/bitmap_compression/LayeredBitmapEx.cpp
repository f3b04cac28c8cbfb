/*
 * Keeps a bitmap as layers of tile grids and answers which positions hold tiles. A layer's grid is
 * made on demand: presentLayer shapes it for the first tile or for PreserveWorkSize, while Resize
 * reshapes only grids that are present. Tiles enter through SetTile, which takes ownership and
 * checks that the kind belongs to the layer. The counting queries clip their rectangle to the
 * bitmap first, and the isTileAllowed pair filters single positions by bit grids and records those
 * that pass.
 */
#include "bitmap_compression/LayeredBitmapEx.h"

#include "bitmap_compression/JpegCoder.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "mem/BitArray.h"

#include <algorithm>

namespace service::bmp_processing {

namespace {

constexpr uint32_t kWhite = 0xffffff;
// Each bit of a coarse grid stands for 3 x 3 tiles.
constexpr int32_t kCoarseBlock = 3;

// Only the upper bounds are checked, so callers must rule out negative positions first; a position
// beyond the grid counts as not set.
bool isSetIn(const hx::BitArray& grid, int32_t x, int32_t y)
{
    return x < grid.width() && y < grid.height() && grid.IsSet(x, y);
}

// A grid that is not given lets every position pass.
bool passes(const hx::StatBitArray* grid, int32_t x, int32_t y)
{
    return !grid || isSetIn(grid->grid(), x, y);
}

// Example: tile (7, 4) asks for coarse bit (2, 1), which stands for columns 6 to 8 and rows 3 to
// 5.
bool passesCoarse(const hx::StatBitArray* coarse, int32_t x, int32_t y)
{
    return passes(coarse, x / kCoarseBlock, y / kCoarseBlock);
}

void mark(hx::StatBitArray* sent, int32_t x, int32_t y)
{
    if (sent && x < sent->width() && y < sent->height())
        sent->Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// Must be asked before a kind indexes ColorGroupToLayer. The range ends one past REFERENCE, so
// that GetNumberTiles can be given an exclusive upper bound that still includes REFERENCE.
bool isKind(COLOR_GROUP kind)
{
    return kind >= SINGLE_COLOR && kind <= static_cast<COLOR_GROUP>(REFERENCE + 1);
}

} // namespace

LayeredBitmapEx::LayeredBitmapEx(const hx::Point& size) : mFillColor(kWhite), mPalette(kPaletteSize, 0)
{
    // Every bitmap may code DCT tiles; the first one made sets the shared coder up.
    gSharedCoder.Init();
    for (int n = 0; n < kTilePixels; ++n)
        mFillTile.setPixel(n, mFillColor);
    if (Resize(size) != hx::NoError)
        hx::FullLog(hx::LogWarning) << "layered bitmap of " << size.x << " x " << size.y << " tiles refused";
}

bool LayeredBitmapEx::fitsTileCap(const hx::Point& size)
{
    return size.x >= 0 && size.y >= 0 && size.x <= kMaxTilesPerSide && size.y <= kMaxTilesPerSide;
}

hx::ErrorID LayeredBitmapEx::checkTileRegion(const hx::Region& region)
{
    if (region.IsEmpty())
        return hx::NoError;
    const hx::Rect box = region.GetRgnBox();
    if (box.left < 0 || box.top < 0)
        return hx::hx_WrongParameter;
    // The right and bottom edges are exclusive, so they are also the smallest bitmap size that
    // holds the whole region.
    return fitsTileCap(hx::Point(box.right, box.bottom)) ? hx::NoError : hx::hx_OutOfRessource;
}

MicroTile* LayeredBitmapEx::GetTile(const hx::Point& position, LAYER layer) const
{
    return isLayer(layer) ? mLayers[layer].at(position.x, position.y) : nullptr;
}

hx::ErrorID LayeredBitmapEx::Resize(const hx::Point& size)
{
    if (size.x < 0 || size.y < 0)
        return hx::hx_WrongParameter;
    if (!fitsTileCap(size))
        return hx::hx_OutOfRessource;
    if (size == mSize)
        return hx::NoError;
    // Without width or height the grids are dropped instead of reshaped. Absent grids stay absent
    // and take the new size later, in presentLayer.
    const bool empty = size.x == 0 || size.y == 0;
    for (TileGrid& grid : mLayers) {
        if (empty)
            grid.drop();
        else if (grid.present())
            grid.reshape(size);
    }
    mSize = size;
    return hx::NoError;
}

hx::ErrorID LayeredBitmapEx::Allocate(LAYER layer, const hx::Point& size)
{
    if (!isLayer(layer) || size.x < 0 || size.y < 0)
        return hx::hx_WrongParameter;
    if (!fitsTileCap(size))
        return hx::hx_OutOfRessource;
    // Shapes this one layer to the size given and leaves mSize and the other layers alone.
    mLayers[layer].reshape(size);
    return hx::NoError;
}

hx::ErrorID LayeredBitmapEx::PreserveWorkSize(const hx::Rect& rect, LAYER layer)
{
    if (layer != LAYER_NONE && !isLayer(layer))
        return hx::hx_WrongParameter;
    if (!rect.isEmpty()) {
        if (rect.left < 0 || rect.top < 0)
            return hx::hx_WrongParameter;
        // The bitmap only grows here: at 10 x 8 tiles, a rectangle ending at (12, 5) makes it 12 x
        // 8.
        if (rect.right > mSize.x || rect.bottom > mSize.y) {
            if (hx::ErrorID error = Resize(hx::Point(std::max(mSize.x, rect.right), std::max(mSize.y, rect.bottom))))
                return error;
        }
    }
    // LAYER_NONE passes the check above but presents no layer, so such a call secures the size
    // alone.
    presentLayer(layer);
    return hx::NoError;
}

hx::ErrorID LayeredBitmapEx::PreserveWorkSize(const hx::Point& size, LAYER layer)
{
    if (size.x > 0 && size.y > 0)
        return PreserveWorkSize(hx::Rect(0, 0, size.x, size.y), layer);
    return PreserveWorkSize(hx::Rect(), layer);
}

hx::ErrorID LayeredBitmapEx::SetTile(const hx::Point& position, LAYER layer, MicroTile* tile)
{
    // Takes the tile over before any check, so each refusal below also frees it, and the caller
    // must not use it after a failed call. The grid becomes the owner only at the final put.
    MicroTilePtr owned(tile);
    if (!isLayer(layer))
        return hx::hx_WrongParameter;
    if (tile) {
        const COLOR_GROUP kind = tile->GetType();
        if (!isKind(kind) || ColorGroupToLayer[kind] != layer)
            return hx::hx_WrongParameter;
        presentLayer(layer);
    }
    TileGrid& grid = mLayers[layer];
    // Removing a tile, that is setting null, from an absent layer succeeds without creating the
    // layer.
    if (!grid.present())
        return hx::NoError;
    if (!grid.contains(position.x, position.y))
        return hx::hx_InvalidOffset;
    grid.put(position.x, position.y, owned.release());
    return hx::NoError;
}

void LayeredBitmapEx::Delete(LAYER layer)
{
    if (isLayer(layer))
        mLayers[layer].drop();
}

void LayeredBitmapEx::ClearContent(LAYER layer)
{
    if (isLayer(layer))
        mLayers[layer].clear();
}

void LayeredBitmapEx::ClearContent()
{
    for (TileGrid& grid : mLayers)
        grid.clear();
}

bool LayeredBitmapEx::isTileAllowed(const hx::Point& position, LAYER layer, hx::StatBitArray* pending, bool clear,
                                    const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
    const int32_t x = position.x;
    const int32_t y = position.y;
    if (x < 0 || y < 0 || !passes(pending, x, y) || !passesCoarse(coarse, x, y) || !GetTile(position, layer))
        return false;
    // Cleared only after all tests have passed: a position refused for want of a tile, for
    // instance, keeps its pending bit.
    if (clear && pending)
        pending->Reset(x, y);
    mark(sent, x, y);
    return true;
}

// Unlike the member overload, this one does not ask whether a tile exists at the position.
bool LayeredBitmapEx::isTileAllowed(const hx::Point& position, const hx::BitArray* mask,
                                    const hx::StatBitArray* coarse, hx::StatBitArray* sent)
{
    const int32_t x = position.x;
    const int32_t y = position.y;
    if (x < 0 || y < 0 || (mask && !isSetIn(*mask, x, y)) || !passesCoarse(coarse, x, y))
        return false;
    mark(sent, x, y);
    return true;
}

int LayeredBitmapEx::GetNumberTiles(const hx::Rect& rect, LAYER from, LAYER to, const hx::StatBitArray* pending,
                                    const hx::StatBitArray* coarse) const
{
    return countPositions(rect, from, to, pending, coarse);
}

int LayeredBitmapEx::GetNumberTiles(const hx::Region& region, LAYER from, LAYER to) const
{
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    int count = 0;
    for (const hx::Rect& rect : rects)
        count += countPositions(rect, from, to, nullptr, nullptr);
    return count;
}

int LayeredBitmapEx::GetNumberTiles(const hx::Rect& rect, COLOR_GROUP from, COLOR_GROUP to) const
{
    if (!isKind(from) || !isKind(to))
        return 0;
    const hx::Rect inside = clipped(rect);
    int count = 0;
    for (int layer = ColorGroupToLayer[from]; layer < ColorGroupToLayer[to]; ++layer) {
        for (int32_t y = inside.top; y < inside.bottom; ++y) {
            for (int32_t x = inside.left; x < inside.right; ++x) {
                const MicroTile* tile = mLayers[layer].at(x, y);
                // Counts tiles, not positions: a place filled in two of the layers visited adds 2
                // here, but only 1 in countPositions.
                count += tile && tile->GetType() >= from && tile->GetType() < to;
            }
        }
    }
    return count;
}

std::pair<hx::Rect, int> LayeredBitmapEx::GetRectWithNumberTiles(const hx::Rect& rect, LAYER from, LAYER to,
                                                                 int n) const
{
    const hx::Rect inside = clipped(rect);
    int count = 0;
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        // Whole rows are added, so the count can exceed n: with n = 10 and 4 filled positions in
        // each row, the search stops after the third row and returns 12.
        count += countPositions(hx::Rect(inside.left, y, inside.right, y + 1), from, to, nullptr, nullptr);
        if (count >= n)
            return {hx::Rect(rect.left, rect.top, rect.right, y + 1), count};
    }
    return {rect, count};
}

void LayeredBitmapEx::GetDefinedRegion(const hx::Rect& rect, LAYER layer, hx::Region& out) const
{
    if (!isLayer(layer))
        return;
    const hx::Rect inside = clipped(rect);
    const TileGrid& grid = mLayers[layer];
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        // each run of neighbouring tiles of a row is added at once
        for (int32_t x = inside.left; x < inside.right;) {
            int32_t end = x;
            while (end < inside.right && grid.at(end, y))
                ++end;
            if (end > x)
                out.AddRect(hx::Rect(x, y, end, y + 1));
            // Position `end` is either empty or the right edge, so it needs no second look. Tiles
            // at columns 2, 3 and 5 give the runs 2 to 4 and 5 to 6, ends exclusive.
            x = end + 1;
        }
    }
}

bool LayeredBitmapEx::Contains(const hx::BitArray& grid) const
{
    for (auto it = grid.begin(); !it.atEnd(); ++it) {
        // Set bits outside the bitmap are passed over and do not count as missing; inside it, a
        // tile in any one layer is enough.
        if (it.x() < mSize.x && it.y() < mSize.y && !holdsTile(it.x(), it.y(), LAYER_PALETTE, LAYER_NONE))
            return false;
    }
    return true;
}

hx::Rect LayeredBitmapEx::clipped(const hx::Rect& rect) const
{
    return rect.intersection(hx::Rect(0, 0, mSize.x, mSize.y));
}

bool LayeredBitmapEx::holdsTile(int32_t x, int32_t y, LAYER from, LAYER to) const
{
    // The clamping keeps the index within the layers whatever limits are passed. `to` is
    // exclusive, so LAYER_NONE includes the last layer.
    for (int layer = std::max<int>(from, LAYER_PALETTE); layer < std::min<int>(to, LAYER_NONE); ++layer) {
        if (mLayers[layer].at(x, y))
            return true;
    }
    return false;
}

int LayeredBitmapEx::countPositions(const hx::Rect& rect, LAYER from, LAYER to, const hx::StatBitArray* pending,
                                    const hx::StatBitArray* coarse) const
{
    // Clipping also removes negative positions, which the bit tests below do not check.
    const hx::Rect inside = clipped(rect);
    int count = 0;
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        for (int32_t x = inside.left; x < inside.right; ++x)
            count += passes(pending, x, y) && passesCoarse(coarse, x, y) && holdsTile(x, y, from, to);
    }
    return count;
}

void LayeredBitmapEx::presentLayer(LAYER layer)
{
    // A grid already present is left as it is; a new one takes the current mSize, so any resize
    // has to come first.
    if (isLayer(layer) && !mLayers[layer].present())
        mLayers[layer].reshape(mSize);
}

} // namespace service::bmp_processing
