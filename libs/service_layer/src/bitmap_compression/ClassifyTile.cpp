#include "bitmap_compression/ClassifyTile.h"

#include "bitmap_compression/ClassifierColors.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/RefBitmap.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/RGBQUAD.h"
#include "log/FullLog.h"
#include "time/Clock.h"

namespace service::bmp_processing {

namespace {

constexpr int kMainColorsMax = 8;
constexpr int kMainColorsTrim = 4;
// A pixel whose edge sum lies above this is an edge pixel.
constexpr int32_t kEdgeThreshold = 25000;

// The palette-based kind that holds b local entries (1 ... 16).
COLOR_GROUP classifyKindForEntries(int32_t entries)
{
    if (entries <= 1)
        return SINGLE_COLOR;
    if (entries == 2)
        return PALETTE_2;
    if (entries <= 4)
        return PALETTE_4;
    return PALETTE_16;
}

} // namespace

ClassifyTile::ClassifyTile()
    : mTileClouds(new SortedPixelClouds(SortedPixelClouds::kTileClouds)),
      mMainColors(std::make_unique<MainColor>(kMainColorsMax, kMainColorsTrim))
{
}

ClassifyTile::~ClassifyTile() = default;

ClassifyTile::Result ClassifyTile::Classify(const uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                            const hx::Point& position, SmartPtr<SortedPixelClouds>& palette)
{
    Reset();
    copyIn(pixels, stride);
    return estimateAndAssign(pixels, stride, target, position, palette);
}

ClassifyTile::Result ClassifyTile::Classify(const uint32_t* pixels, int stride, app_sharing::RefBitmap& map,
                                            const hx::Point& mapPosition, unsigned fillColor,
                                            LayeredBitmapEx& target, const hx::Point& position,
                                            SmartPtr<SortedPixelClouds>& palette)
{
    Reset();
    copyIn(pixels, stride, map, mapPosition, fillColor);
    return estimateAndAssign(pixels, stride, target, position, palette);
}

ClassifyTile::Result ClassifyTile::estimateAndAssign(const uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                                     const hx::Point& position, SmartPtr<SortedPixelClouds>& palette)
{
    estimatePixelProperties();
    assignPixelsToColorClouds();
    return assignTileToLayers(pixels, stride, target, position, palette);
}

void ClassifyTile::Reset()
{
    mTileClouds->ResetTileClouds();
    mTrueColorClouds = 0;
    mPaletteClouds = 0;
}

void ClassifyTile::copyIn(const uint32_t* pixels, int stride)
{
    for (int y = 0; y < kTileSide; ++y) {
        const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < kTileSide; ++x)
            mPixels[y][x].color = row[x];
    }
}

void ClassifyTile::copyIn(const uint32_t* pixels, int stride, app_sharing::RefBitmap& map,
                          const hx::Point& mapPosition, unsigned fillColor)
{
    constexpr uint16_t kFlags = 3;
    const uint16_t fillReference = app_sharing::RefBitmap::argb2ref(fillColor & 0xffffffu);
    for (int y = 0; y < kTileSide; ++y) {
        const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < kTileSide; ++x) {
            const int32_t mx = mapPosition.x + x;
            const int32_t my = mapPosition.y + y;
            const uint16_t entry = map.entry(mx, my);
            // An unrecorded or flagged pixel is not the picture's own: it shows the fill colour.
            if (entry == 0 || (entry & kFlags) != 0) {
                mPixels[y][x].color = fillColor;
                map.unchecked_set_bit_mask(static_cast<unsigned>(mx), static_cast<unsigned>(my), kFlags, fillReference);
            } else {
                mPixels[y][x].color = row[x];
            }
        }
    }
}

void ClassifyTile::estimatePixelProperties()
{
    hx::time::StopWatch watch(mProfile.counter(ClassifierProfile::PIXEL_PROPERTIES), true);
    // Each distance is added to both pixels; a pixel's own sum is set when it is visited, which
    // drops what its up-right neighbour gave it before: seven neighbours count, not eight.
    auto distance = [this](PixelDescription& p, PixelDescription& q) {
        const int32_t d = static_cast<int32_t>(hx::RGBQUAD::RgbSquareDistance(p.color, q.color));
        q.edgeSum += d;
        return d;
    };
    for (int y = 0; y < kTileSide; ++y) {
        for (int x = 0; x < kTileSide; ++x) {
            PixelDescription& p = mPixels[y][x];
            int32_t sum = 0;
            if (y > 0)
                sum += distance(p, mPixels[y - 1][x]);
            if (x > 0) {
                if (y > 0)
                    sum += distance(p, mPixels[y - 1][x - 1]);
                sum += distance(p, mPixels[y][x - 1]);
                if (y < kTileSide - 1)
                    sum += distance(p, mPixels[y + 1][x - 1]);
            }
            p.edgeSum = sum;
        }
    }
}

void ClassifyTile::assignPixelsToColorClouds()
{
    hx::time::StopWatch watch(mProfile.counter(ClassifierProfile::ASSIGN_TO_CLOUDS), true);
    for (auto& row : mPixels) {
        for (PixelDescription& p : row) {
            p.edgeFlag = p.edgeSum > kEdgeThreshold ? 1 : 0;
            p.cloudNumber = mTileClouds->InsertPixel(p.color, p.edgeFlag);
        }
    }
}

ClassifyTile::Result ClassifyTile::assignTileToLayers(const uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                                      const hx::Point& position, SmartPtr<SortedPixelClouds>& palette)
{
    {
        hx::time::StopWatch watch(mProfile.counter(ClassifierProfile::FINAL_CLOUDS), true);
        // packs the clouds closer than the threshold and settles every cloud's final colour
        mTileClouds->UpdateMostPopularColor(true, 0);
        RateClouds();
    }
    const uint32_t stamp = mTrueColorClouds != 0 && mPaletteClouds != 0 ? trueColorMean() : hx::RGBQUAD::BLACK_C;

    MicroTilePtr trueColor;
    if (mTrueColorClouds != 0) {
        hx::time::StopWatch watch(mProfile.counter(ClassifierProfile::FILL_TRUE_COLOR), true);
        trueColor.reset(MicroTile::Create(TRUE_COLOR));
        trueColor->CopyIn(pixels, stride, TileMask::g_allSet);
    }
    MicroTilePtr paletteTile;
    if (mPaletteClouds != 0) {
        hx::time::StopWatch watch(mProfile.counter(ClassifierProfile::FILL_PALETTE), true);
        const int32_t entries = mPaletteClouds + (trueColor ? 1 : 0);
        paletteTile.reset(MicroTile::Create(classifyKindForEntries(entries)));
        if (static_cast<PaletteBasedTile&>(*paletteTile)
                .CopyIn(static_cast<TrueColorTile*>(trueColor.get()), mPixels, palette, *mTileClouds, stamp) !=
            hx::NoError)
            paletteTile.reset();
    }
    // The entries are chosen to fit the palette clouds; should a tile still refuse them, the
    // pixels are kept whole in true colour rather than lost.
    if (!paletteTile && !trueColor) {
        trueColor.reset(MicroTile::Create(TRUE_COLOR));
        trueColor->CopyIn(pixels, stride, TileMask::g_allSet);
    }

    const Result result = trueColor && paletteTile ? PixelCloud::BOTH_CLOUD : paletteTile ? PixelCloud::PALETTE_CLOUD
                                                                                    : PixelCloud::TRUE_COLOR_CLOUD;
    if (trueColor)
        target.SetTile(position, LAYER_TRUECOLOR, trueColor.release());
    if (paletteTile)
        target.SetTile(position, LAYER_PALETTE, paletteTile.release());
    return result;
}

void ClassifyTile::StartProfileLog()
{
    for (const std::string& record : mProfile.start(hx::time::time_ms()))
        hx::FullLog(hx::LogProfile) << record;
}

void ClassifyTile::ProfileLog()
{
    hx::FullLog(hx::LogProfile) << mProfile.record(hx::time::time_ms());
}

} // namespace service::bmp_processing
