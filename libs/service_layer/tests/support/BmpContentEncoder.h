#pragma once
// A sharing peer's encoder for the bitmap window content, for tests: synthetic screens are
// classified band by band (48 pixel rows), the true-colour tiles turned into DCT tiles, and each
// band that changed becomes one tile update with the palette and DCT layers in one data list,
// deflated on a running stream; the adaptive palette's changes go first as a palette update.
// It keeps the picture a receiver should show.

#include "applicationsharing/CompressorCache.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "support/SyntheticFrames.h"

#include <string>
#include <vector>

namespace test_support {

// The arguments of one OnSetRegionEvent, in the event's order.
struct RegionEventArgs {
    int compressorId = 0;
    unsigned int compressorState = 0;
    hx::Region paletteRegion;
    hx::Region dctRegion;
    hx::mem::MemoryAtomList paletteRuns;
    bool dctDelta = false;
    hx::mem::MemoryAtomList dctRuns;
    unsigned int dataLength = 0;
    hx::mem::MemoryAtomList tileData;

    // The sum the receiver counts: both run lists and the deflated data.
    uint32_t bytes() const { return paletteRuns.length() + dctRuns.length() + tileData.length(); }
};

// What one band sends: a palette update when the palette changed, then the tile update.
struct BandUpdate {
    bool hasPalette = false;
    service::bmp_processing::PaletteUpdate palette;
    RegionEventArgs region;
};

class BmpContentEncoder {
public:
    // Encodes on the stream `compressorId` for one follower (client 0).
    explicit BmpContentEncoder(int compressorId = 1);

    // One update per band of `frame.changed` that has changed tiles.
    std::vector<BandUpdate> encode(const SyntheticFrame& frame);
    // Each update's content of one band, the band's tiles sent whole, for a test that wants
    // just one band.
    BandUpdate encodeBand(const SyntheticFrame& frame, int band);

    // The shown tiles of `tiles` as one update that starts the stream `compressorId`
    // anew: a receiver takes it again and again, as a sender that restarts for every update.
    RegionEventArgs restartingUpdate(int compressorId, const hx::Rect& tiles);

    // The picture a receiver should show, painted at (0, 0) over the fill colour.
    void paintShown(hx::Bitmap& display);
    const service::bmp_processing::LayeredBitmapEx& shown() const { return mShown; }

    static constexpr uint32_t kFillColor = 0x00ffffff;

private:
    bool encodeStrip(const hx::Bitmap& strip, int band, BandUpdate& out);

    int mCompressorId;
    service::bmp_processing::ClassifyTile mClassifier;
    service::bmp_processing::LayeredBitmapEx mWork;
    service::bmp_processing::LayeredBitmapEx mShown;
    hx::BitArray mChanged[2];
    service::CompressorCache mStreams;
    hx::BitArray mFollowers;
};

// The frame's band of 48 pixel rows as its own picture.
SmartPtr<hx::Bitmap> frameBand(const SyntheticFrame& frame, int band);

// The palette and DCT layers of the tiles in their QUV8 form: equal texts are equal tiles.
std::string quv8Text(const service::bmp_processing::LayeredBitmapEx& bitmap, const hx::Region& tiles);
// The same without the DCT layer's run codes, for bitmaps with different histories: those
// codes also tell where an inactive DCT tile is kept, which one that never had it has not.
std::string shownTilesText(const service::bmp_processing::LayeredBitmapEx& bitmap, const hx::Region& tiles);

// Pixels of two frame-sized pictures that differ outside the tiles the sender shows as DCT
// tiles, which a receiver decodes its own way.
int mismatchesOutsideDct(const service::bmp_processing::LayeredBitmapEx& shown, const hx::Bitmap& expected,
                         const hx::Bitmap& got);

// Runs the update on a content as its RPC server runs a received one. The handler takes its
// arguments by reference and consumes the run lists: each delivery works on a copy, so that a
// test can send an update twice.
// Hands the update to a bitmap content as its peer's event would: the handler takes the
// arguments by reference and may consume them, so it gets a copy.
template <class C> void deliverUpdate(C& content, RegionEventArgs args)
{
    content.OnSetRegionEvent(args.compressorId, args.compressorState, args.paletteRegion, args.dctRegion,
                             args.paletteRuns, args.dctDelta, args.dctRuns, args.dataLength, args.tileData);
}

// The palette update first, when there is one, then the tiles.
template <class C> void deliverUpdate(C& content, BandUpdate update)
{
    if (update.hasPalette)
        content.OnUpdatePaletteEvent(update.palette);
    deliverUpdate(content, update.region);
}

} // namespace test_support
