#pragma once
// The tile codec end to end in one process, as a vector content and its viewer use it. The
// sender draws a picture in strips of 48 rows and classifies each strip into its work bitmap;
// what changed travels as one update per strip: the adaptive palette's changes, the changed
// tile positions, and the palette layer with the true-colour tiles in the QUV8 form, deflated
// (level 1, sync flush per update). The true-colour tiles travel as they are (15-bit colour)
// or turned into DCT tiles (JPEG quality 40), which the receiver turns back. The sender then
// applies the palette changes to the bitmap it shows and moves the new tiles there, where
// they are the reference of the next pass. The receiver inflates an update, applies its
// palette changes, replaces the tiles of the changed positions and paints.

#include "ErrorID.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "deflate/CompressState.h"
#include "graphic/Bitmap.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "smart_ptr/SmartPtr.h"
#include "support/SyntheticFrames.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace test_support {

constexpr int kStripRows = 48;
constexpr int kFrameStrips = (kFrameHeight + kStripRows - 1) / kStripRows;

// A frame cut into the strip pictures a vector content draws, the last one shorter.
class FrameStrips {
public:
    explicit FrameStrips(const SyntheticFrame& frame);

    const hx::Bitmap& strip(int n) const { return *mStrips[size_t(n)]; }
    // The strips that `rect` (pixels) touches: [first, last).
    static std::pair<int, int> touched(const hx::Rect& rect);

private:
    std::vector<SmartPtr<hx::Bitmap>> mStrips;
};

// How true-colour tiles travel.
enum class TrueColorRoute : uint8_t { Tiles = 0, Dct = 1 };

class TileStripSender {
public:
    explicit TileStripSender(TrueColorRoute route = TrueColorRoute::Tiles);
    // Unless `deflated`, the updates are left as they are, for callers that compress them
    // their own way (a receiver then cannot read them).
    TileStripSender(TrueColorRoute route, bool deflated);

    // Classifies strip n and appends its update to `out`, deflated; nothing when no tile changed.
    void sendStrip(const hx::Bitmap& picture, int n, hx::mem::MemoryAtomList& out);
    // Each strip that `frame.changed` touches, one update apiece.
    void sendFrame(const FrameStrips& strips, const hx::Rect& changed,
                   std::vector<hx::mem::MemoryAtomList>& updates);

    // The bitmap the sender shows: every tile sent so far, with the palette the peers have.
    const service::bmp_processing::LayeredBitmapEx& shown() const { return mShown; }
    // Paints the shown bitmap as the receiver paints its own.
    void paintShown(hx::Bitmap& display);
    service::bmp_processing::LayeredBitmapEx& work() { return mWork; }

private:
    TrueColorRoute mRoute;
    service::bmp_processing::ClassifyTile mClassifier;
    service::bmp_processing::LayeredBitmapEx mWork;
    service::bmp_processing::LayeredBitmapEx mShown;
    hx::BitArray mChanged[2];
    hx::BitArray mSent;
    hx::CompressState mDeflate;
    bool mDeflated = true;
};

class TileStripReceiver {
public:
    TileStripReceiver();

    // Inflates one update and applies it to the bitmap; the first error ends it.
    hx::ErrorID receive(hx::mem::MemoryAtomList update);
    // Paints the whole bitmap into `display` (the frame's size), the fill colour beneath.
    void paint(hx::Bitmap& display);

    const service::bmp_processing::LayeredBitmapEx& bitmap() const { return mBitmap; }

private:
    // The tiles of the changed positions are replaced whole.
    hx::ErrorID readLayers(TrueColorRoute route, const hx::Region& region, hx::mem::MemoryAtomList& paletteRuns,
                           hx::mem::MemoryAtomList& trueColorRuns, hx::mem::MemoryAtomList& data);

    service::bmp_processing::LayeredBitmapEx mBitmap;
    hx::CompressState mInflate;
};

// The fill colour of both ends, painted under pixels no tile covers.
constexpr uint32_t kStripFillColor = 0x00ffffff;

} // namespace test_support
