#include "support/TileStripPipeline.h"

#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelClouds.h"
#include "bitmap_compression/Quv8Layers.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"

#include <algorithm>
#include <cstring>

namespace test_support {

namespace sbp = service::bmp_processing;

namespace {

const hx::Point kStripGrid((kFrameWidth + sbp::kTileSide - 1) / sbp::kTileSide,
                           (kFrameHeight + sbp::kTileSide - 1) / sbp::kTileSide);
constexpr int kStripTileRows = kStripRows / sbp::kTileSide;

// An update: the palette changes, the changed positions, the two run lists behind their
// lengths, then the data of both layers.
void appendLayerRuns(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& runs)
{
    out.push_back_le32(runs.length());
    out.push_back(runs);
}

hx::ErrorID takeLayerRuns(hx::mem::MemoryAtomList& in, hx::mem::MemoryAtomList& runs)
{
    uint32_t length = 0;
    if (const hx::ErrorID error = in.pop_front_le32(length))
        return error;
    return in.pop_front(runs, length);
}

} // namespace

FrameStrips::FrameStrips(const SyntheticFrame& frame)
{
    for (int n = 0; n < kFrameStrips; ++n) {
        const int top = n * kStripRows, rows = std::min(kStripRows, kFrameHeight - top);
        SmartPtr<hx::Bitmap> strip(new hx::Bitmap(kFrameWidth, rows, false));
        std::memcpy(strip->pixels(), &frame.pixels[size_t(top) * kFrameWidth],
                    size_t(rows) * kFrameWidth * sizeof(uint32_t));
        mStrips.push_back(strip);
    }
}

std::pair<int, int> FrameStrips::touched(const hx::Rect& rect)
{
    if (rect.isEmpty())
        return {0, 0};
    return {rect.top / kStripRows, (rect.bottom + kStripRows - 1) / kStripRows};
}

TileStripSender::TileStripSender(TrueColorRoute route)
    : mRoute(route), mWork(kStripGrid), mShown(kStripGrid), mChanged{hx::BitArray(kStripGrid), hx::BitArray(kStripGrid)},
      mSent(kStripGrid)
{
    mDeflate.initializeCompressionStates(1);
}

TileStripSender::TileStripSender(TrueColorRoute route, bool deflated) : TileStripSender(route)
{
    mDeflated = deflated;
}

void TileStripSender::sendStrip(const hx::Bitmap& picture, int n, hx::mem::MemoryAtomList& out)
{
    const hx::Rect wholeGrid(0, 0, kStripGrid.x, kStripGrid.y);
    for (hx::BitArray& grid : mChanged)
        grid.Reset(wholeGrid);
    sbp::ClassifyTile::Statistics statistics[2];
    mClassifier.AnalyzeRects(mWork, statistics, mChanged, hx::Point(0, n * kStripRows), hx::Point(0, 0),
                             hx::Region(hx::Rect(0, 0, picture.width(), picture.height())), picture, mShown,
                             kStripFillColor);

    // A position is sent when either layer got a tile; the readers empty the other layer there.
    mSent = mChanged[0];
    mSent.AssignUnion(0, mChanged[1], 0, kStripGrid.y);
    hx::Region region;
    mSent.GetRgn(region);
    if (region.IsEmpty())
        return;
    const sbp::PaletteUpdate& palette = mWork.GetAdaptivePalette()->update();
    const hx::Rect strip(0, n * kStripTileRows, kStripGrid.x, std::min((n + 1) * kStripTileRows, kStripGrid.y));
    // Without true-colour tiles in the strip there is nothing to turn.
    if (mRoute == TrueColorRoute::Dct)
        mWork.TranscodeTrueColor2Jpeg(strip);
    const sbp::LAYER trueColorLayer = mRoute == TrueColorRoute::Dct ? sbp::LAYER_DCT : sbp::LAYER_TRUECOLOR;

    hx::mem::MemoryAtomList message, paletteRuns, trueColorRuns, data;
    const uint8_t route = static_cast<uint8_t>(mRoute);
    message.push_back(&route, 1);
    palette.serialize(message);
    sbp::quv8::scanOrder(region).serialize(message);
    mWork.serialize_quv8_format(paletteRuns, data, sbp::LAYER_PALETTE, region, nullptr, false, nullptr, nullptr);
    mWork.serialize_quv8_format(trueColorRuns, data, trueColorLayer, region, nullptr, false, nullptr, nullptr);
    appendLayerRuns(message, paletteRuns);
    appendLayerRuns(message, trueColorRuns);
    message.push_back(data);
    if (mDeflated)
        mDeflate.deflate(message);
    out.push_back(message);

    mShown.UpdatePalette(palette);
    mShown.Update(hx::Point(0, 0), mWork, strip, sbp::LAYER_PALETTE, sbp::LAYER_NONE, mSent);
}

void TileStripSender::sendFrame(const FrameStrips& strips, const hx::Rect& changed,
                                std::vector<hx::mem::MemoryAtomList>& updates)
{
    const auto [first, last] = FrameStrips::touched(changed);
    for (int n = first; n < last; ++n) {
        hx::mem::MemoryAtomList update;
        sendStrip(strips.strip(n), n, update);
        if (!update.empty())
            updates.push_back(std::move(update));
    }
}

void TileStripSender::paintShown(hx::Bitmap& display)
{
    mShown.Paint(display, hx::Point(0, 0), hx::ColorFilter(), kStripFillColor);
}

TileStripReceiver::TileStripReceiver() : mBitmap(kStripGrid) { mInflate.initializeDecompressionStates(14); }

hx::ErrorID TileStripReceiver::receive(hx::mem::MemoryAtomList update)
{
    uint8_t route = 0;
    sbp::PaletteUpdate palette;
    hx::Rectlist rects;
    hx::mem::MemoryAtomList paletteRuns, trueColorRuns;
    hx::ErrorID error = mInflate.inflate(update, 0);
    if (!error)
        error = update.pop_front(&route, 1);
    if (!error && route > uint8_t(TrueColorRoute::Dct))
        error = hx::hx_WrongFormat;
    if (!error)
        error = palette.deserialize(update);
    if (!error)
        error = mBitmap.UpdatePalette(palette);
    if (!error)
        error = rects.deserialize(update);
    if (!error)
        error = takeLayerRuns(update, paletteRuns);
    if (!error)
        error = takeLayerRuns(update, trueColorRuns);
    if (error)
        return error;
    return readLayers(TrueColorRoute(route), hx::Region(rects), paletteRuns, trueColorRuns, update);
}

hx::ErrorID TileStripReceiver::readLayers(TrueColorRoute route, const hx::Region& region,
                                          hx::mem::MemoryAtomList& paletteRuns,
                                          hx::mem::MemoryAtomList& trueColorRuns, hx::mem::MemoryAtomList& data)
{
    hx::BitArray changed(mBitmap.size());
    if (const hx::ErrorID error =
            mBitmap.deserialize_quv8_format(sbp::LAYER_PALETTE, region, false, paletteRuns, data, changed))
        return error;
    if (route == TrueColorRoute::Tiles)
        return mBitmap.deserialize_quv8_format(sbp::LAYER_TRUECOLOR, region, false, trueColorRuns, data, changed);
    // The DCT reader keeps the tiles of positions it is not given; here they are replaced.
    const hx::Rectlist rects = sbp::quv8::scanOrder(region);
    for (const hx::Rect& rect : rects)
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                for (sbp::LAYER layer : {sbp::LAYER_TRUECOLOR, sbp::LAYER_DCT})
                    mBitmap.SetTile(hx::Point(x, y), layer, nullptr);
    hx::ErrorID error = mBitmap.deserialize_quv8_format(sbp::LAYER_DCT, region, false, trueColorRuns, data, changed);
    for (const hx::Rect& rect : rects)
        if (!error && mBitmap.hasLayer(sbp::LAYER_DCT) && !mBitmap.TranscodeJpeg2TrueColor(rect))
            error = hx::hx_WrongFormat;
    return error;
}

void TileStripReceiver::paint(hx::Bitmap& display) { mBitmap.Paint(display, hx::Point(0, 0), hx::ColorFilter(), kStripFillColor); }

} // namespace test_support
