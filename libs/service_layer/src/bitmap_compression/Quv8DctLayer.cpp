// The DCT layer in the QUV8 form: the tiles of a rectangle travel in coefficient images of up
// to 512 tiles side by side, which the shared JPEG coder writes without tables.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/Quv8Layers.h"
#include "bitmap_compression/Quv8RunCodes.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <vector>

namespace service::bmp_processing {

namespace {

using Coder = LayeredBitmapEx::JpegCoder;
using quv8::RectCursor;

constexpr int kTilesPerImage = Coder::kMaxTilesPerImage;

// The tiles one rectangle sends, each with its reference tile (null: sent whole).
struct SentTile {
    const DctTile* tile;
    const DctTile* reference;
};

// Writer and reader both cut a rectangle's tiles into images with this function. The run stream
// carries only the tile count, so the two must agree: 1100 tiles give images of 512, 512 and 76.
int imageSize(size_t remaining)
{
    return static_cast<int>(std::min<size_t>(remaining, kTilesPerImage));
}

// Visits the rectangle's positions up to its last eligible tile, coding each visit.
std::vector<SentTile> collectTiles(const LayeredBitmapEx& bitmap, const hx::Rect& rect, int eligible,
                                   const quv8::TileFilter& filter, const quv8::DctDifference& difference,
                                   RunCodeWriter& codes)
{
    std::vector<SentTile> tiles;
    // Stopping at the last eligible tile leaves the positions after it without run codes: with
    // eligible tiles at the third and sixth of ten positions, six are coded. The reader stops at
    // the same place because it knows the tile count.
    for (RectCursor at(rect); !at.atEnd() && int(tiles.size()) < eligible; at.advance()) {
        if (!filter.allows(bitmap, at.position(), LAYER_DCT)) {
            codes.inactive();
            continue;
        }
        codes.active();
        const LayeredBitmapEx* reference = difference.reference;
        // The reference tile is null both when no reference bitmap is given and when that bitmap
        // has no tile here; writeImages tells the two apart.
        tiles.push_back({static_cast<const DctTile*>(bitmap.GetTile(at.position(), LAYER_DCT)),
                         reference ? static_cast<const DctTile*>(reference->GetTile(at.position(), LAYER_DCT))
                                   : nullptr});
    }
    return tiles;
}

// Each image is one row of tiles, tile m of the batch in column m. A failure can leave earlier
// images in the list, so the caller passes one it can drop.
hx::ErrorID writeImages(const std::vector<SentTile>& tiles, const quv8::DctDifference& difference,
                        hx::mem::MemoryAtomList& data)
{
    for (size_t first = 0; first < tiles.size(); first += kTilesPerImage) {
        const int n = imageSize(tiles.size() - first);
        const hx::ErrorID error = LayeredBitmapEx::gSharedCoder.writeCoefficients(
            data, {n, 1}, false, [&](jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info) {
                for (int m = 0; m < n; ++m) {
                    const SentTile& sent = tiles[first + m];
                    // The choice depends on the reference bitmap, not on the tile's own reference,
                    // so a stream holds differences throughout and the reader can decode it with a
                    // single flag.
                    if (difference.reference)
                        sent.tile->CopyOutDeltaCoeff(arrays, info, sent.reference, m, 0, difference.changed,
                                                     difference.unchanged);
                    else
                        sent.tile->CopyOutCoeff(arrays, info, m, 0);
                }
            });
        if (error)
            return error;
    }
    return hx::NoError;
}

// Reads the rectangle's images into the bitmap, image by image.
class DctRectReader {
public:
    DctRectReader(LayeredBitmapEx& bitmap, bool delta, RunCodeReader& codes, hx::BitArray& changed)
        : mBitmap(bitmap), mDelta(delta), mCodes(codes), mChanged(changed)
    {
    }

    // Alternates between run codes and image data: the positions of up to 512 active tiles are
    // found first, as they give the image's width and the place of each of its tiles.
    hx::ErrorID read(const hx::Rect& rect, uint32_t count, hx::mem::MemoryAtomList& data)
    {
        RectCursor at(rect);
        for (uint32_t remaining = count; remaining > 0;) {
            const int n = imageSize(remaining);
            if (const hx::ErrorID error = findActive(at, n))
                return error;
            if (const hx::ErrorID error = readImage(data))
                return error;
            remaining -= n;
        }
        return hx::NoError;
    }

private:
    // The next n active positions of the rectangle; the inactive ones keep their tiles.
    hx::ErrorID findActive(RectCursor& at, int n)
    {
        mPositions.clear();
        // The cursor moves past the nth active position before the loop ends, so the next image
        // resumes there. The end of the rectangle is tested before a code is taken; running out of
        // positions early makes the stream malformed.
        for (; int(mPositions.size()) < n; at.advance()) {
            bool active = false;
            if (at.atEnd() || mCodes.next(active) != hx::NoError)
                return hx::hx_WrongFormat;
            if (active)
                mPositions.push_back(at.position());
        }
        return hx::NoError;
    }

    hx::ErrorID readImage(hx::mem::MemoryAtomList& data)
    {
        const int n = static_cast<int>(mPositions.size());
        // The coder's own error goes only to the log, while callers see hx_WrongFormat. Tiles
        // taken from earlier images stay in the bitmap.
        const hx::ErrorID error = LayeredBitmapEx::gSharedCoder.readCoefficients(
            data, {n, 1}, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
                for (int m = 0; m < n; ++m)
                    take(mPositions[m], arrays, info, m);
            });
        if (error)
            hx::FullLog(hx::LogWarning) << "coefficient image of " << n << " tiles refused: " << error;
        return error ? hx::hx_WrongFormat : hx::NoError;
    }

    void take(const hx::Point& position, jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info, int m)
    {
        auto* tile = static_cast<DctTile*>(mBitmap.GetTile(position, LAYER_DCT));
        if (!tile) {
            // a tile the receiver lacks starts from zero coefficients, also under a difference
            tile = static_cast<DctTile*>(MicroTile::Create(DCT));
            mBitmap.SetTile(position, LAYER_DCT, tile);
        }
        // The flag comes from the caller, not from the stream, and has to match whether the writer
        // was given a reference.
        if (mDelta)
            tile->CopyInDeltaCoeff(arrays, info, m);
        else
            tile->CopyInCoeff(arrays, info, m);
        mChanged.Set(static_cast<uint32_t>(position.x), static_cast<uint32_t>(position.y));
    }

    LayeredBitmapEx& mBitmap;
    const bool mDelta;
    RunCodeReader& mCodes;
    hx::BitArray& mChanged;
    std::vector<hx::Point> mPositions;
};

} // namespace

namespace quv8 {

// Codes and images are gathered in local lists and handed over only after the last rectangle
// succeeds, so a coder failure leaves runs and data untouched. The counts precede all run codes:
// two rectangles with 3 and 0 tiles give the 32-bit values 3 and 0, then one run stream for both.
int writeDctLayer(const LayeredBitmapEx& bitmap, const hx::Rectlist& rects, const TileFilter& filter,
                  const DctDifference& difference, hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data)
{
    hx::threading::LockableGuard coding(&LayeredBitmapEx::gSharedCoder);
    RunCodeWriter codes;
    hx::mem::MemoryAtomList counts;
    hx::mem::MemoryAtomList images;
    int written = 0;
    for (const hx::Rect& rect : rects) {
        const int eligible = bitmap.GetNumberTiles(rect, LAYER_DCT, LAYER_REFERENCE, filter.pending, filter.coarse);
        const std::vector<SentTile> tiles = collectTiles(bitmap, rect, eligible, filter, difference, codes);
        // The number of tiles really collected is sent, not the expected one, so that the count
        // matches the images.
        counts.push_back_le32(static_cast<uint32_t>(tiles.size()));
        if (const hx::ErrorID error = writeImages(tiles, difference, images)) {
            hx::FullLog(hx::LogWarning) << "DCT layer not written: " << error;
            return -1;
        }
        written += static_cast<int>(tiles.size());
    }
    codes.finish(counts);
    runs.push_back(counts);
    data.push_back(images);
    return written;
}

hx::ErrorID readDctLayer(LayeredBitmapEx& bitmap, const hx::Rectlist& rects, bool delta,
                         hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data, hx::BitArray& changed)
{
    std::vector<uint32_t> counts(rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
        // a rectangle cannot send more tiles than it has positions
        if (runs.pop_front_le32(counts[i]) != hx::NoError || counts[i] > rects[i].area())
            return hx::hx_WrongFormat;
    }
    // This takes everything left in the list, so all the counts must have been popped before.
    RunCodeReader codes(runs);
    DctRectReader reader(bitmap, delta, codes, changed);
    for (size_t i = 0; i < rects.size(); ++i) {
        // The writer visits no position of a rectangle without eligible tiles, so no codes or
        // images are consumed for it here.
        if (counts[i] == 0)
            continue;
        // The coder is shared by all bitmaps; the lock is held for one rectangle at a time,
        // whereas the writer holds it for the whole layer.
        hx::threading::LockableGuard coding(&LayeredBitmapEx::gSharedCoder);
        if (const hx::ErrorID error = reader.read(rects[i], counts[i], data))
            return error;
    }
    return hx::NoError;
}

} // namespace quv8

// Writes the region's DCT tiles as differences against the reference bitmap. The answer is -1,
// with both lists untouched, when either bitmap lacks the layer or the region cannot be coded.
int LayeredBitmapEx::SerializeIncrementalDctLayer(hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data,
                                                  const LayeredBitmapEx& reference, const hx::Region& region,
                                                  int* changed, int* unchanged, hx::StatBitArray* pending, bool clear,
                                                  const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
    if (!hasLayer(LAYER_DCT) || !reference.hasLayer(LAYER_DCT) || !quv8::writable(region, mSize))
        return -1;
    int changedCount = 0;
    int unchangedCount = 0;
    const int written = quv8::writeDctLayer(*this, quv8::scanOrder(region), {pending, clear, coarse, sent},
                                            {&reference, &changedCount, &unchangedCount}, runs, data);
    // The totals are added to, not set, so the caller has to initialise them; null skips a total.
    if (changed)
        *changed += changedCount;
    if (unchanged)
        *unchanged += unchangedCount;
    return written;
}

} // namespace service::bmp_processing
