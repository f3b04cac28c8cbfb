#pragma once
// The encoder side of the tile codec: decides for every 16 x 16 tile of a freshly drawn
// picture region how it is kept in a layered bitmap. Pixels of a few pure colours become a
// palette-based tile whose colours join the bitmap's adaptive palette; smooth or busy parts
// become a true-colour tile; a tile may get both, the palette tile lying over the true-colour
// tile and letting it show through its transparent pixels. Every classified tile also leaves a
// reference tile, by which the next pass skips tiles that did not change.
//
// Within one tile: every pixel gets an edge sum from its neighbours, the pixels gather into at
// most 16 colour clouds, the clouds are rated as palette or true-colour clouds, and the tiles
// are built. Colours that once covered half a tile as one pure colour are remembered as main
// colours for the classifier's life, so that they stay palette colours from strip to strip.
//
// One classifier belongs to one window content and is used on the thread that paints it.

#include "bitmap_compression/ClassifierProfile.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PixelClouds.h"
#include "bitmap_compression/PixelDescription.h"
#include "graphic/Geometry.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace hx {
class Bitmap;
class BitArray;
class Region;
} // namespace hx

namespace service::app_sharing {
class RefBitmap;
}

namespace service::bmp_processing {

class LayeredBitmapEx;
class MainColor;

class ClassifyTile {
public:
    // The tiles put into one layer: their bounding rectangle in tile positions and their count.
    using Statistics = std::pair<hx::Rect, unsigned long>;
    using Result = PixelCloud::SegmentationProperties;
    // The rectangle of a record that holds no tile yet.
    static constexpr hx::Rect kNoTiles{937, 937, -937, -937};

    ClassifyTile();
    ~ClassifyTile();
    ClassifyTile(const ClassifyTile&) = delete;
    ClassifyTile& operator=(const ClassifyTile&) = delete;

    // Classifies every tile of the region (picture coordinates) that changed since the
    // reference's reference tile; the picture's `source` point lands on the target's
    // `destination` pixel. statistics[0] receives the palette-layer tiles, [1] the true-colour
    // ones; `changed` (two grids, or null) gets their positions marked. The part of the region
    // outside the picture, and target positions beyond the grid's limits, are not classified;
    // uncovered pixels of a partial tile take the fill colour.
    void AnalyzeRects(LayeredBitmapEx& target, Statistics* statistics, hx::BitArray* changed,
                      const hx::Point& destination, const hx::Point& source, const hx::Region& region,
                      const hx::Bitmap& picture, LayeredBitmapEx& reference, unsigned fillColor);

    // One tile of 16 x 16 pixels (row y at pixels + y * stride) into the target at `position`,
    // palette-based tiles taking their colours into `palette`.
    Result Classify(const uint32_t* pixels, int stride, LayeredBitmapEx& target, const hx::Point& position,
                    SmartPtr<SortedPixelClouds>& palette);
    // The same through the reference map: a pixel whose map entry is unset or flagged is
    // classified as the fill colour, and its entry takes the fill colour's fingerprint.
    Result Classify(const uint32_t* pixels, int stride, app_sharing::RefBitmap& map, const hx::Point& mapPosition,
                    unsigned fillColor, LayeredBitmapEx& target, const hx::Point& position,
                    SmartPtr<SortedPixelClouds>& palette);

    // The steps of one tile, after its pixels were taken in.
    Result estimateAndAssign(const uint32_t* pixels, int stride, LayeredBitmapEx& target, const hx::Point& position,
                             SmartPtr<SortedPixelClouds>& palette);
    void estimatePixelProperties();
    void assignPixelsToColorClouds();
    Result assignTileToLayers(const uint32_t* pixels, int stride, LayeredBitmapEx& target, const hx::Point& position,
                              SmartPtr<SortedPixelClouds>& palette);
    void RateClouds();
    void Reset();
    void copyIn(const uint32_t* pixels, int stride);
    void copyIn(const uint32_t* pixels, int stride, app_sharing::RefBitmap& map, const hx::Point& mapPosition,
                unsigned fillColor);

    // The entry through the reference map: the tiles marked in `changed` (target positions;
    // the picture's tile (x, y) + tileOffset is drawn at position (x, y)) are emptied and
    // classified anew; `result` gets per rectangle of marked tiles the bounding rectangles of
    // the palette and true-colour tiles made. Tiles reaching beyond the picture are emptied
    // but not classified.
    void analyzeRects(LayeredBitmapEx& target, std::vector<std::pair<hx::Rect, hx::Rect>>& result,
                      const hx::Bitmap& picture, const hx::Point& tileOffset, app_sharing::RefBitmap& map,
                      const hx::BitArray& changed, unsigned fillColor);
    std::pair<hx::Rect, hx::Rect> analyzeRect(LayeredBitmapEx& target, const hx::Point& tileOrigin,
                                              const hx::Bitmap& picture, const hx::Point& pictureOrigin,
                                              app_sharing::RefBitmap& map, const hx::Point& mapOrigin,
                                              const hx::BitArray& changed, const hx::Point& gridOrigin,
                                              const hx::Point& size, unsigned fillColor);
    // Extends the rectangles (empty ones start over) by tile (x, y) as the result says.
    static void updateMinMaxRect(hx::Rect& trueColorRect, hx::Rect& paletteRect, Result result, unsigned x,
                                 unsigned y);
    // Releases the true-colour and palette tiles of the marked positions of the rectangle(s).
    static void emptyRect(LayeredBitmapEx& target, const hx::Rect& rect, const hx::BitArray& changed);
    static void emptyRects(LayeredBitmapEx& target, const std::vector<hx::Rect>& rects, const hx::BitArray& changed);
    // Turns the pending palette-based tiles of the rectangle(s) to palette indices.
    static void finishPaletteOnRect(LayeredBitmapEx& target, const hx::Rect& rect);
    static void finishPaletteOnRects(LayeredBitmapEx& target, const std::vector<std::pair<hx::Rect, hx::Rect>>& result);

    // A profile run: the records describing it now, then one record of the phase shares per
    // ProfileLog call.
    void StartProfileLog();
    void ProfileLog();

    // The last tile classified, and what the classifier has learnt.
    const PixelDescription (&pixels() const)[kTileSide][kTileSide] { return mPixels; }
    const SortedPixelClouds& tileClouds() const { return *mTileClouds; }
    // Open for feeding clouds straight to RateClouds.
    SortedPixelClouds& tileClouds() { return *mTileClouds; }
    const MainColor& mainColors() const { return *mMainColors; }
    int32_t trueColorCloudCount() const { return mTrueColorClouds; }
    int32_t paletteCloudCount() const { return mPaletteClouds; }
    ClassifierProfile& profile() { return mProfile; }

private:
    struct RectsPass;
    // One tile of AnalyzeRects whose top-left pixel lies at (px, py) of the picture; UNRATED
    // when it was skipped.
    Result analyzeTile(RectsPass& pass, const hx::Point& tile, int64_t px, int64_t py);
    // The mean colour of the true-colour clouds' pixels, 0x00RRGGBB.
    uint32_t trueColorMean() const;

    PixelDescription mPixels[kTileSide][kTileSide]{};
    SmartPtr<SortedPixelClouds> mTileClouds;
    std::unique_ptr<MainColor> mMainColors;
    ClassifierProfile mProfile;
    int32_t mTrueColorClouds = 0;
    int32_t mPaletteClouds = 0;
};

} // namespace service::bmp_processing
