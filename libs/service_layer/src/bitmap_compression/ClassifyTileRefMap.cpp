// The entry through the reference map: tiles marked in a grid are classified anew, pixels the
// map does not vouch for taking the fill colour.
#include "bitmap_compression/ClassifyTile.h"

#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/RefBitmap.h"
#include "graphic/Bitmap.h"
#include "mem/BitArray.h"

#include <algorithm>
#include <limits>

namespace service::bmp_processing {

namespace {

// The part of a rectangle inside both the grid and the target: negative coordinates cut off.
hx::Rect refMapEntryClip(const hx::Rect& rect, const hx::Point& limit)
{
    // The limit is exclusive and counted in tiles: (-1, 0, 3, 2) cut to a 2 x 5 target becomes (0,
    // 0, 2, 2).
    return rect.intersection(hx::Rect(0, 0, limit.x, limit.y));
}

bool refMapEntryMarked(const hx::BitArray& changed, int32_t x, int32_t y)
{
    // The bounds are tested before IsSet because target and grid may differ in size; a position
    // outside the grid counts as unmarked.
    return x >= 0 && y >= 0 && x < changed.width() && y < changed.height() && changed.IsSet(x, y);
}

// Whether the 16 x 16 pixels at (px, py) lie inside the picture.
bool refMapEntryInside(const hx::Bitmap& picture, int64_t px, int64_t py)
{
    // Classifying reads 16 full rows of 16 pixels, so a partly covered tile is refused. In a
    // picture 40 pixels wide, px = 16 passes (32 <= 40) but px = 32 does not (48 > 40).
    return px >= 0 && py >= 0 && px + kTileSide <= picture.width() && py + kTileSide <= picture.height();
}

void refMapEntryFinishTiles(LayeredBitmapEx& target, const hx::Rect& rect)
{
    const hx::Rect inside = refMapEntryClip(rect, target.size());
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        for (int32_t x = inside.left; x < inside.right; ++x) {
            // tiles of earlier passes already hold palette indices and stay as they are
            if (auto* tile = static_cast<PaletteBasedTile*>(target.GetTile(hx::Point(x, y), LAYER_PALETTE)))
                tile->FinishPaletteIndizes();
        }
    }
}

} // namespace

void ClassifyTile::analyzeRects(LayeredBitmapEx& target, std::vector<std::pair<hx::Rect, hx::Rect>>& result,
                                const hx::Bitmap& picture, const hx::Point& tileOffset, app_sharing::RefBitmap& map,
                                const hx::BitArray& changed, unsigned fillColor)
{
    std::vector<hx::Rect> rects;
    hx::BitArray::getConcatenatedRects(rects, changed, 1);
    // Emptying comes before classifying, so that a marked tile which analyzeRect passes over does
    // not keep its old content.
    emptyRects(target, rects, changed);
    // The palette stays in this state over all rectangles; finishPaletteOnRects below ends it,
    // even when nothing was marked.
    target.GetAdaptivePalette()->SetState(SortedPixelClouds::PASS_RUNNING);
    for (const hx::Rect& rect : rects) {
        const hx::Point origin(rect.left, rect.top);
        // An empty rectangle gets size zero, which analyzeRect answers with two empty rectangles,
        // so the result still gains one entry for it.
        const hx::Point size = rect.isEmpty() ? hx::Point() : hx::Point(rect.right - rect.left, rect.bottom - rect.top);
        // Only the picture is shifted by the tile offset; the map is aligned with the target. With
        // rect.left = 3 and tileOffset.x = 2, pixels are read from x = 80 and map entries from x =
        // 48.
        const hx::Point pictureOrigin((rect.left + tileOffset.x) * kTileSide, (rect.top + tileOffset.y) * kTileSide);
        const hx::Point mapOrigin(rect.left * kTileSide, rect.top * kTileSide);
        result.push_back(analyzeRect(target, origin, picture, pictureOrigin, map, mapOrigin, changed, origin, size,
                                     fillColor));
    }
    // This walks the whole vector, including entries the caller had in it before the call.
    finishPaletteOnRects(target, result);
}

std::pair<hx::Rect, hx::Rect> ClassifyTile::analyzeRect(LayeredBitmapEx& target, const hx::Point& tileOrigin,
                                                        const hx::Bitmap& picture, const hx::Point& pictureOrigin,
                                                        app_sharing::RefBitmap& map, const hx::Point& mapOrigin,
                                                        const hx::BitArray& changed, const hx::Point& gridOrigin,
                                                        const hx::Point& size, unsigned fillColor)
{
    std::pair<hx::Rect, hx::Rect> rects; // (palette, true colour)
    // The target must have room for the rectangle before a tile is set. The point passed is the
    // exclusive corner: origin (3, 2) with size (4, 1) asks for (7, 3). On failure both rectangles
    // return empty and nothing is classified.
    if (size.x <= 0 || size.y <= 0 || tileOrigin.x < 0 || tileOrigin.y < 0 ||
        target.PreserveWorkSize(hx::Point(tileOrigin.x + size.x, tileOrigin.y + size.y), LAYER_NONE) != hx::NoError)
        return rects;
    SmartPtr<SortedPixelClouds> palette = target.GetAdaptivePalette();
    // The stride counts pixels, not bytes. It is 0 for an empty picture, where refMapEntryInside
    // refuses each tile before the stride is used.
    const int stride = picture.width() > 0 && picture.height() > 0 ? picture.width() : 0;
    for (int32_t j = 0; j < size.y; ++j) {
        for (int32_t i = 0; i < size.x; ++i) {
            const int64_t px = int64_t{pictureOrigin.x} + int64_t{i} * kTileSide;
            const int64_t py = int64_t{pictureOrigin.y} + int64_t{j} * kTileSide;
            // Both tests must precede the pointer arithmetic below, which would otherwise leave
            // the pixel buffer.
            if (!refMapEntryMarked(changed, gridOrigin.x + i, gridOrigin.y + j) || !refMapEntryInside(picture, px, py))
                continue;
            const hx::Point position(tileOrigin.x + i, tileOrigin.y + j);
            const hx::Point mapPosition(mapOrigin.x + i * kTileSide, mapOrigin.y + j * kTileSide);
            const Result result = Classify(picture.pixels() + py * stride + px, stride, map, mapPosition, fillColor,
                                           target, position, palette);
            // The argument order is the reverse of the pair's: the true-colour rectangle goes
            // first here but is the pair's second member.
            updateMinMaxRect(rects.second, rects.first, result, static_cast<unsigned>(position.x),
                             static_cast<unsigned>(position.y));
        }
    }
    return rects;
}

void ClassifyTile::updateMinMaxRect(hx::Rect& trueColorRect, hx::Rect& paletteRect, Result result, unsigned x,
                                    unsigned y)
{
    // x + 1 and y + 1 must still fit a signed 32-bit coordinate, so the largest value is refused
    // too. A negative position converted to unsigned is caught as well: -1 arrives as 4294967295.
    constexpr unsigned kLargest = std::numeric_limits<int32_t>::max();
    if (x >= kLargest || y >= kLargest)
        return;
    const hx::Rect tile(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + 1),
                        static_cast<int32_t>(y + 1));
    // BOTH_CLOUD extends both rectangles and UNRATED neither. Tiles (2, 1) and (5, 3) together
    // give (2, 1, 6, 4), which also spans positions that hold no such tile.
    if (result == PixelCloud::TRUE_COLOR_CLOUD || result == PixelCloud::BOTH_CLOUD)
        trueColorRect = trueColorRect.boundingRect(tile);
    if (result == PixelCloud::PALETTE_CLOUD || result == PixelCloud::BOTH_CLOUD)
        paletteRect = paletteRect.boundingRect(tile);
}

void ClassifyTile::emptyRect(LayeredBitmapEx& target, const hx::Rect& rect, const hx::BitArray& changed)
{
    const hx::Rect inside = refMapEntryClip(rect, target.size());
    for (int32_t y = inside.top; y < inside.bottom; ++y) {
        for (int32_t x = inside.left; x < inside.right; ++x) {
            if (!refMapEntryMarked(changed, x, y))
                continue;
            // Only these two layers are cleared; a tile in LAYER_REFERENCE stays.
            target.SetTile(hx::Point(x, y), LAYER_TRUECOLOR, nullptr);
            target.SetTile(hx::Point(x, y), LAYER_PALETTE, nullptr);
        }
    }
}

void ClassifyTile::emptyRects(LayeredBitmapEx& target, const std::vector<hx::Rect>& rects, const hx::BitArray& changed)
{
    for (const hx::Rect& rect : rects)
        emptyRect(target, rect, changed);
}

void ClassifyTile::finishPaletteOnRect(LayeredBitmapEx& target, const hx::Rect& rect)
{
    SmartPtr<SortedPixelClouds> palette = target.GetAdaptivePalette();
    // Tiles are finished only after the whole pass was classified, since each further tile may
    // still bring colours into the palette. AnalyzeRects relies on this call to return the palette
    // to IDLE.
    palette->SetState(SortedPixelClouds::PASS_FINISHED);
    refMapEntryFinishTiles(target, rect);
    palette->SetState(SortedPixelClouds::IDLE);
}

void ClassifyTile::finishPaletteOnRects(LayeredBitmapEx& target,
                                        const std::vector<std::pair<hx::Rect, hx::Rect>>& result)
{
    SmartPtr<SortedPixelClouds> palette = target.GetAdaptivePalette();
    // One state change encloses all rectangles instead of one for each. Bounding rectangles may
    // overlap, so a tile can be reached twice.
    palette->SetState(SortedPixelClouds::PASS_FINISHED);
    for (const auto& rects : result)
        refMapEntryFinishTiles(target, rects.first);
    palette->SetState(SortedPixelClouds::IDLE);
}

} // namespace service::bmp_processing
