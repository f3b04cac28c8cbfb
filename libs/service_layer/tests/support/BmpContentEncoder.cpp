#include "support/BmpContentEncoder.h"

#include "bitmap_compression/PixelClouds.h"
#include "graphic/ColorFilter.h"

#include <algorithm>
#include <cstring>

namespace test_support {

namespace sbp = service::bmp_processing;

namespace {

constexpr int kBandRows = 3 * sbp::kTileSide;
const hx::Point kEncoderGrid((kFrameWidth + sbp::kTileSide - 1) / sbp::kTileSide,
                             (kFrameHeight + sbp::kTileSide - 1) / sbp::kTileSide);

} // namespace

SmartPtr<hx::Bitmap> frameBand(const SyntheticFrame& frame, int band)
{
    const int top = band * kBandRows, rows = std::min(kBandRows, kFrameHeight - top);
    SmartPtr<hx::Bitmap> strip(new hx::Bitmap(kFrameWidth, rows, false));
    std::memcpy(strip->pixels(), &frame.pixels[size_t(top) * kFrameWidth], size_t(rows) * kFrameWidth * 4);
    return strip;
}

BmpContentEncoder::BmpContentEncoder(int compressorId)
    : mCompressorId(compressorId), mWork(kEncoderGrid), mShown(kEncoderGrid),
      mChanged{hx::BitArray(kEncoderGrid), hx::BitArray(kEncoderGrid)}, mFollowers(hx::Point(32, 1))
{
    sbp::InitializeShiftedColorTable();
    mFollowers.Set(0, 0);
}

std::vector<BandUpdate> BmpContentEncoder::encode(const SyntheticFrame& frame)
{
    std::vector<BandUpdate> updates;
    if (frame.changed.isEmpty())
        return updates;
    const int last = (frame.changed.bottom + kBandRows - 1) / kBandRows;
    for (int band = frame.changed.top / kBandRows; band < last; ++band) {
        BandUpdate update;
        if (encodeStrip(*frameBand(frame, band), band, update))
            updates.push_back(std::move(update));
    }
    return updates;
}

BandUpdate BmpContentEncoder::encodeBand(const SyntheticFrame& frame, int band)
{
    BandUpdate update;
    encodeStrip(*frameBand(frame, band), band, update);
    return update;
}

bool BmpContentEncoder::encodeStrip(const hx::Bitmap& picture, int band, BandUpdate& out)
{
    const hx::Rect wholeGrid(0, 0, kEncoderGrid.x, kEncoderGrid.y);
    for (hx::BitArray& grid : mChanged)
        grid.Reset(wholeGrid);
    sbp::ClassifyTile::Statistics statistics[2];
    mClassifier.AnalyzeRects(mWork, statistics, mChanged, hx::Point(0, band * kBandRows), hx::Point(0, 0),
                             hx::Region(hx::Rect(0, 0, picture.width(), picture.height())), picture, mShown,
                             kFillColor);
    hx::BitArray sent = mChanged[0];
    sent.AssignUnion(0, mChanged[1], 0, kEncoderGrid.y);
    hx::Region region;
    sent.GetRgn(region);
    if (region.IsEmpty())
        return false;
    const hx::Rect strip(0, band * 3, kEncoderGrid.x, std::min(band * 3 + 3, kEncoderGrid.y));
    mWork.TranscodeTrueColor2Jpeg(strip);
    out.palette = mWork.GetAdaptivePalette()->update();
    out.hasPalette = !out.palette.empty();

    RegionEventArgs& args = out.region;
    args.compressorId = mCompressorId;
    args.paletteRegion = region;
    args.dctRegion = region;
    mWork.serialize_quv8_format(args.paletteRuns, args.tileData, sbp::LAYER_PALETTE, region, nullptr, false, nullptr,
                                nullptr);
    mWork.serialize_quv8_format(args.dctRuns, args.tileData, sbp::LAYER_DCT, region, nullptr, false, nullptr,
                                nullptr);
    args.dataLength = args.tileData.length();
    uint32_t state = 0;
    mStreams.deflateBlock(mCompressorId, mFollowers, args.tileData, state);
    args.compressorState = state;

    // What a receiver shows: the palette first, then the tiles of the sent positions, the DCT
    // tiles standing for their true-colour originals.
    mShown.UpdatePalette(out.palette);
    mShown.Update(hx::Point(0, 0), mWork, strip, sbp::LAYER_PALETTE, sbp::LAYER_NONE, sent);
    return true;
}

RegionEventArgs BmpContentEncoder::restartingUpdate(int compressorId, const hx::Rect& tiles)
{
    RegionEventArgs args;
    args.compressorId = compressorId;
    args.paletteRegion = hx::Region(tiles);
    args.dctRegion = args.paletteRegion;
    mShown.serialize_quv8_format(args.paletteRuns, args.tileData, sbp::LAYER_PALETTE, args.paletteRegion, nullptr,
                                 false, nullptr, nullptr);
    mShown.serialize_quv8_format(args.dctRuns, args.tileData, sbp::LAYER_DCT, args.dctRegion, nullptr, false,
                                 nullptr, nullptr);
    args.dataLength = args.tileData.length();
    service::CompressorCache stream;
    stream.deflateBlock(compressorId, mFollowers, args.tileData, args.compressorState);
    return args;
}

namespace {

std::string layersText(const sbp::LayeredBitmapEx& bitmap, const hx::Region& tiles, bool dctRuns)
{
    std::string text;
    for (sbp::LAYER layer : {sbp::LAYER_PALETTE, sbp::LAYER_DCT}) {
        hx::mem::MemoryAtomList runs, data;
        bitmap.serialize_quv8_format(runs, data, layer, tiles, nullptr, false, nullptr, nullptr);
        std::string part;
        runs.peek(part);
        if (layer == sbp::LAYER_PALETTE || dctRuns)
            text += part + "|";
        data.peek(part);
        text += part + "|";
    }
    return text;
}

} // namespace

std::string quv8Text(const sbp::LayeredBitmapEx& bitmap, const hx::Region& tiles)
{
    return layersText(bitmap, tiles, true);
}

std::string shownTilesText(const sbp::LayeredBitmapEx& bitmap, const hx::Region& tiles)
{
    return layersText(bitmap, tiles, false);
}

int mismatchesOutsideDct(const sbp::LayeredBitmapEx& shown, const hx::Bitmap& expected, const hx::Bitmap& got)
{
    int mismatches = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            if (!shown.GetTile(hx::Point(x / sbp::kTileSide, y / sbp::kTileSide), sbp::LAYER_DCT) &&
                expected.pixels()[y * kFrameWidth + x] != got.pixels()[y * kFrameWidth + x])
                ++mismatches;
    return mismatches;
}

void BmpContentEncoder::paintShown(hx::Bitmap& display)
{
    mShown.Paint(display, hx::Point(0, 0), hx::ColorFilter(), kFillColor);
}

} // namespace test_support
