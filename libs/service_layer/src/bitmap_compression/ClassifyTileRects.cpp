// Classifying the changed tiles of a drawn region into a layered bitmap.
#include "bitmap_compression/ClassifyTile.h"

#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"

#include <algorithm>

namespace service::bmp_processing {

namespace {

// Extends a record by tile (x, y). The first tile replaces the empty record's rectangle, so
// that positions beyond its marker values are recorded too.
void rectsRecordTile(ClassifyTile::Statistics& record, int32_t x, int32_t y)
{
    const hx::Rect tile(x, y, x + 1, y + 1);
    record.first = record.second == 0 ? tile : record.first.boundingRect(tile);
    ++record.second;
}

// A layer that got a tile at the position records and marks it; one that did not loses the
// tile an earlier pass left there.
void rectsKeepLayer(LayeredBitmapEx& target, ClassifyTile::Statistics& record, hx::BitArray* grid,
                    const hx::Point& tile, LAYER layer, bool made)
{
    if (!made) {
        target.SetTile(tile, layer, nullptr);
        return;
    }
    rectsRecordTile(record, tile.x, tile.y);
    if (grid)
        grid->Set(static_cast<uint32_t>(tile.x), static_cast<uint32_t>(tile.y));
}

// The target's tile rectangle of the area from the destination to destination + (box's
// bottom-right - source), snapped outward to whole tiles; cut to the positions a grid can hold.
hx::Rect rectsTileArea(const hx::Point& destination, const hx::Point& source, const hx::Rect& box)
{
    if (box.isEmpty())
        return {};
    const int64_t right = int64_t{destination.x} + box.right - source.x;
    const int64_t bottom = int64_t{destination.y} + box.bottom - source.y;
    constexpr int64_t kLimit = LayeredBitmapEx::kMaxPixelsPerSide;
    hx::Rect area(static_cast<int32_t>(std::clamp<int64_t>(destination.x, 0, kLimit)),
                  static_cast<int32_t>(std::clamp<int64_t>(destination.y, 0, kLimit)),
                  static_cast<int32_t>(std::clamp<int64_t>(right, 0, kLimit)),
                  static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, kLimit)));
    area.AssignSnap(hx::Point(kTileSide, kTileSide));
    if (area.isEmpty())
        return {};
    return hx::Rect(area.left / kTileSide, area.top / kTileSide, area.right / kTileSide, area.bottom / kTileSide);
}

} // namespace

// What the tiles of one AnalyzeRects call share.
struct ClassifyTile::RectsPass {
    LayeredBitmapEx& target;
    LayeredBitmapEx& reference;
    const uint32_t* picture;
    int stride;
    const hx::Region& region;
    const hx::Rect box;
    unsigned fillColor;
    SmartPtr<SortedPixelClouds> palette;

    const uint32_t* at(int64_t px, int64_t py) const { return picture + py * stride + px; }
};

void ClassifyTile::AnalyzeRects(LayeredBitmapEx& target, Statistics* statistics, hx::BitArray* changed,
                                const hx::Point& destination, const hx::Point& source, const hx::Region& region,
                                const hx::Bitmap& picture, LayeredBitmapEx& reference, unsigned fillColor)
{
    // Only pixels the picture holds are read.
    hx::Region covered(region);
    covered.AssignIntersect(hx::Region(hx::Rect(0, 0, picture.width(), picture.height())));
    hx::Rect tiles = rectsTileArea(destination, source, covered.GetRgnBox());
    if (!tiles.isEmpty() && (target.PreserveWorkSize(tiles, LAYER_NONE) != hx::NoError ||
                             reference.PreserveWorkSize(tiles, LAYER_NONE) != hx::NoError))
        tiles = hx::Rect();

    const int stride = picture.width() > 0 && picture.height() > 0 ? picture.width() : 0;
    RectsPass pass{target, reference, picture.pixels(), stride, covered, covered.GetRgnBox(), fillColor,
                   target.GetAdaptivePalette()};
    pass.palette->SetState(SortedPixelClouds::PASS_RUNNING);
    if (changed) {
        changed[0].Resize(target.size(), false, nullptr);
        changed[1].Resize(target.size(), false, nullptr);
    }

    Statistics records[2] = {{kNoTiles, 0}, {kNoTiles, 0}};
    // The picture pixel that lands on a target pixel lies (source - destination) from it.
    const int64_t offsetX = int64_t{source.x} - destination.x;
    const int64_t offsetY = int64_t{source.y} - destination.y;
    for (int32_t ty = tiles.top; ty < tiles.bottom; ++ty) {
        for (int32_t tx = tiles.left; tx < tiles.right; ++tx) {
            const hx::Point tile(tx, ty);
            const Result result = analyzeTile(pass, tile, int64_t{tx} * kTileSide + offsetX,
                                              int64_t{ty} * kTileSide + offsetY);
            if (result == PixelCloud::UNRATED)
                continue;
            const bool both = result == PixelCloud::BOTH_CLOUD;
            rectsKeepLayer(target, records[1], changed ? &changed[1] : nullptr, tile, LAYER_TRUECOLOR,
                           both || result == PixelCloud::TRUE_COLOR_CLOUD);
            rectsKeepLayer(target, records[0], changed ? &changed[0] : nullptr, tile, LAYER_PALETTE,
                           both || result == PixelCloud::PALETTE_CLOUD);
        }
    }
    if (statistics) {
        statistics[0] = records[0];
        statistics[1] = records[1];
    }
    if (records[0].second > 0)
        finishPaletteOnRect(target, records[0].first);
    else
        pass.palette->SetState(SortedPixelClouds::IDLE);
}

ClassifyTile::Result ClassifyTile::analyzeTile(RectsPass& pass, const hx::Point& tile, int64_t px, int64_t py)
{
    // Far from the region the square is skipped before its coordinates are formed.
    if (px + kTileSide <= pass.box.left || py + kTileSide <= pass.box.top || px >= pass.box.right ||
        py >= pass.box.bottom)
        return PixelCloud::UNRATED;
    const hx::Rect square(static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(px + kTileSide),
                          static_cast<int32_t>(py + kTileSide));
    // The tile's part of the region in tile coordinates; a region of one rectangle (a strip)
    // needs no region arithmetic.
    hx::Rectlist rects;
    if (pass.region.NumRects() == 1) {
        const hx::Rect part = square.intersection(pass.box);
        if (!part.isEmpty())
            rects.push_back(hx::Rect(part.left - square.left, part.top - square.top, part.right - square.left,
                                     part.bottom - square.top));
    } else {
        hx::Region part(square);
        part.AssignIntersect(pass.region);
        part.OffsetRgn(hx::Point(-square.left, -square.top));
        part.GetRegionData(rects, true, true, 0);
    }
    if (rects.empty())
        return PixelCloud::UNRATED;
    const bool full = rects.size() == 1 && rects.front() == hx::Rect(0, 0, kTileSide, kTileSide);

    const uint32_t* pixels = pass.at(px, py);
    const MicroTile* previous = pass.reference.GetTile(tile, LAYER_REFERENCE);
    if (previous && previous->GetType() == REFERENCE) {
        const auto& known = static_cast<const ReferenceTile&>(*previous);
        if (std::all_of(rects.begin(), rects.end(),
                        [&](const hx::Rect& rect) { return known.equals(pixels, pass.stride, rect); }))
            return PixelCloud::UNRATED;
    }

    MicroTilePtr referenceTile(MicroTile::Create(REFERENCE));
    Result result;
    if (full) {
        result = Classify(pixels, pass.stride, pass.target, tile, pass.palette);
        referenceTile->CopyIn(pixels, pass.stride, TileMask::g_allSet);
    } else {
        TileMask mask;
        mask.AddMask(hx::Region(rects));
        TrueColorTile scratch;
        for (int n = 0; n < kTilePixels; ++n)
            scratch.setPixel(n, pass.fillColor);
        scratch.CopyIn(pixels, pass.stride, mask);
        result = Classify(scratch.pixels(), kTileSide, pass.target, tile, pass.palette);
        referenceTile->CopyIn(pixels, pass.stride, mask);
    }
    pass.target.SetTile(tile, LAYER_REFERENCE, referenceTile.release());
    return result;
}

} // namespace service::bmp_processing
