// Painting the layered bitmap into a 32-bit picture. Only the palette and true-colour layers
// are painted: DCT tiles are turned into true-colour tiles first. Tiles fully inside the
// target's clip region paint whole rows; only tiles on the clip region's edge build a mask.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "log/FullLog.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace service::bmp_processing {

namespace {

int64_t paintingTileOf(int64_t pixel)
{
    return pixel >= 0 ? pixel / kTileSide : -((-pixel + kTileSide - 1) / kTileSide);
}

// The target's clip region in its own pixels, cut to the target, and the tiles that land on
// it. A target without a clip region shows nothing.
class PaintingCanvas {
public:
    explicit PaintingCanvas(hx::Bitmap& target) : mTarget(target), mOrigin(target.GetOrigin())
    {
        if (!target.hasBuffer())
            return;
        hx::Region clip(target.GetClipping());
        clip.OffsetRgn(mOrigin);
        clip.AssignIntersect(hx::Region(hx::Rect(0, 0, target.width(), target.height())));
        mClip = std::move(clip);
        mClip.GetRegionData(mClipRects, true, true, 0);
    }

    const hx::Point& origin() const { return mOrigin; }
    // The clip region's box in drawing positions.
    hx::Rect area() const
    {
        const hx::Rect box = mClip.GetRgnBox();
        const auto drawing = [](int32_t pixel, int32_t origin) {
            return int32_t(std::clamp<int64_t>(int64_t{pixel} - origin, INT32_MIN, INT32_MAX));
        };
        return hx::Rect(drawing(box.left, mOrigin.x), drawing(box.top, mOrigin.y), drawing(box.right, mOrigin.x),
                        drawing(box.bottom, mOrigin.y));
    }
    bool empty() const { return mClip.IsEmpty(); }

    // The tiles touched when tile pixel p lands on target pixel p - shift: the columns and rows
    // [first, end).
    hx::Rect tilesFor(int64_t shiftX, int64_t shiftY) const
    {
        const hx::Rect box = mClip.GetRgnBox();
        return hx::Rect(int32_t(paintingTileOf(box.left + shiftX)), int32_t(paintingTileOf(box.top + shiftY)),
                        int32_t(paintingTileOf(box.right + shiftX + kTileSide - 1)),
                        int32_t(paintingTileOf(box.bottom + shiftY + kTileSide - 1)));
    }

    // Calls draw(pixels, stride, mask) for a tile whose top-left pixel lands on target pixel
    // `corner`, with the mask of its pixels inside the clip region.
    template <class Draw> void paintTile(const hx::Point& corner, Draw&& draw)
    {
        const hx::Rect tile(corner.x, corner.y, corner.x + kTileSide, corner.y + kTileSide);
        switch (mClip.RectInRegion(tile)) {
        case 0:
            return;
        case 1:
            draw(mTarget.pixels() + static_cast<size_t>(corner.y) * mTarget.width() + corner.x, mTarget.width(),
                 TileMask::g_allSet);
            return;
        default:
            paintEdgeTile(tile, draw);
        }
    }

private:
    // A tile on the clip region's edge may reach outside the target, so it paints into a tile
    // of its own that carries the target's pixels in and out.
    template <class Draw> void paintEdgeTile(const hx::Rect& tile, Draw&& draw)
    {
        TileMask mask;
        for (const hx::Rect& rect : mClipRects) {
            const hx::Rect inside = rect.intersection(tile);
            for (int32_t y = inside.top; y < inside.bottom; ++y)
                for (int32_t x = inside.left; x < inside.right; ++x)
                    mask.set(x - tile.left, y - tile.top);
        }
        uint32_t pixels[kTilePixels];
        const auto targetPixel = [&](int n) -> uint32_t& {
            const size_t y = static_cast<size_t>(tile.top + n / kTileSide);
            return mTarget.pixels()[y * mTarget.width() + tile.left + n % kTileSide];
        };
        for (int n = 0; n < kTilePixels; ++n)
            if (mask.test(n))
                pixels[n] = targetPixel(n);
        draw(pixels, kTileSide, mask);
        for (int n = 0; n < kTilePixels; ++n)
            if (mask.test(n))
                targetPixel(n) = pixels[n];
    }

    hx::Bitmap& mTarget;
    hx::Point mOrigin;
    hx::Region mClip;
    hx::Rectlist mClipRects;
};

} // namespace

void LayeredBitmapEx::setFillColor(uint32_t color)
{
    if (color == mFillColor)
        return;
    for (int n = 0; n < kTilePixels; ++n)
        mFillTile.setPixel(n, color);
    mFillColor = color;
}

void LayeredBitmapEx::Paint(hx::Bitmap& target, const hx::Point& offset, const hx::ColorFilter& filter,
                            uint32_t fillColor)
{
    setFillColor(fillColor);
    hx::threading::LockableGuard guard(&target);
    PaintingCanvas canvas(target);
    if (canvas.empty())
        return;
    // bitmap pixel p lands on target pixel p - shift
    const int64_t shiftX = int64_t{offset.x} - canvas.origin().x;
    const int64_t shiftY = int64_t{offset.y} - canvas.origin().y;
    const hx::Rect tiles = canvas.tilesFor(shiftX, shiftY);
    bool reported = false;
    for (int32_t y = tiles.top; y < tiles.bottom; ++y) {
        for (int32_t x = tiles.left; x < tiles.right; ++x) {
            if (x < 0 || y < 0) {
                // one record per call: a whole strip of such tiles would flood the log
                if (!reported) {
                    hx::FullLog(hx::LogError) << "potential crash ... environment: \n"
                                              << hx::Rect(0, 0, target.width(), target.height()) << "\n"
                                              << offset << "\n"
                                              << mSize << "\n"
                                              << canvas.origin() << "\n"
                                              << canvas.area() << "\n";
                    reported = true;
                }
                continue;
            }
            const hx::Point position(x, y);
            const MicroTile* trueColor = GetTile(position, LAYER_TRUECOLOR);
            const TrueColorTile& beneath = trueColor ? static_cast<const TrueColorTile&>(*trueColor) : mFillTile;
            const auto* palette = static_cast<const PaletteBasedTile*>(GetTile(position, LAYER_PALETTE));
            const hx::Point corner(int32_t(int64_t{x} * kTileSide - shiftX), int32_t(int64_t{y} * kTileSide - shiftY));
            canvas.paintTile(corner, [&](uint32_t* pixels, int stride, const TileMask& mask) {
                if (palette)
                    palette->CopyOut(pixels, stride, beneath.pixels(), kTileSide, mask, filter);
                else
                    beneath.CopyOut(pixels, stride, mask, filter);
            });
        }
    }
}

void LayeredBitmapEx::PaintLayer(hx::Bitmap& target, LAYER layer) const
{
    if (!hasLayer(layer))
        return;
    hx::threading::LockableGuard guard(&target);
    PaintingCanvas canvas(target);
    if (canvas.empty())
        return;
    const hx::Point origin = canvas.origin();
    const hx::Rect tiles = canvas.tilesFor(-int64_t{origin.x}, -int64_t{origin.y}).intersection(hx::Rect(0, 0, mSize.x, mSize.y));
    const hx::ColorFilter identity;
    for (int32_t y = tiles.top; y < tiles.bottom; ++y) {
        for (int32_t x = tiles.left; x < tiles.right; ++x) {
            const MicroTile* tile = mLayers[layer].at(x, y);
            if (!tile)
                continue;
            const hx::Point corner(int32_t(int64_t{x} * kTileSide + origin.x), int32_t(int64_t{y} * kTileSide + origin.y));
            canvas.paintTile(corner, [&](uint32_t* pixels, int stride, const TileMask& mask) {
                tile->CopyOut(pixels, stride, mask, identity);
            });
        }
    }
}

} // namespace service::bmp_processing
