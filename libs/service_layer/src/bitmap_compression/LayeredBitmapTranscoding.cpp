// The layered bitmap's transcoding between its DCT and true-colour layers. Painting knows only
// palette and true-colour tiles, so received DCT tiles are decoded into true-colour twins; the
// opposite way makes the lossy tiles that travel in the DCT layer. Both go through the shared
// coder, whose lock is held for the whole call because its scanline buffer carries the pixels
// between the two halves of every batch. Up to 512 tiles share one image, so the library's set-up
// is paid once per 512 tiles.
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "log/FullLog.h"

#include <cstdint>
#include <vector>

namespace service::bmp_processing {

namespace {

using Coder = LayeredBitmapEx::JpegCoder;

// The positions of a rectangle holding a tile of one layer, rows from the top and each from the
// left, handed out in batches of at most one image's tiles; a batch goes on after the last
// position of the one before.
class TileBatches {
public:
    TileBatches(const LayeredBitmapEx& bitmap, const hx::Rect& rect, LAYER layer)
        : mBitmap(bitmap), mRect(rect), mLayer(layer), mNext(rect.left, rect.top)
    {
        mBatch.reserve(Coder::kMaxTilesPerImage);
    }

    // The next batch; empty once the rectangle is done.
    const std::vector<hx::Point>& next()
    {
        mBatch.clear();
        for (; mNext.y < mRect.bottom; mNext = hx::Point(mRect.left, mNext.y + 1)) {
            for (; mNext.x < mRect.right; ++mNext.x) {
                if (mBatch.size() == size_t(Coder::kMaxTilesPerImage))
                    return mBatch;
                if (mBitmap.GetTile(mNext, mLayer))
                    mBatch.push_back(mNext);
            }
        }
        return mBatch;
    }

private:
    const LayeredBitmapEx& mBitmap;
    const hx::Rect mRect;
    const LAYER mLayer;
    hx::Point mNext;
    std::vector<hx::Point> mBatch;
};

// The buffer's rows hold the tiles of a batch side by side, tile k at byte 48 k of each row.
constexpr int kRowWords = int(Coder::kScanlineStride / sizeof(uint32_t));

uint32_t* tileColumn(Coder& coder, size_t k)
{
    return reinterpret_cast<uint32_t*>(coder.scanline(0)) + k * TrueColorTile::kRgbRowWords;
}

// The tile of that kind at the position (inside the grid): the one already there, or a new
// zeroed one.
template <class Tile> Tile& twinAt(LayeredBitmapEx& bitmap, const hx::Point& position, COLOR_GROUP kind)
{
    const LAYER layer = ColorGroupToLayer[kind];
    if (MicroTile* tile = bitmap.GetTile(position, layer))
        return static_cast<Tile&>(*tile);
    auto* made = static_cast<Tile*>(MicroTile::Create(kind));
    bitmap.SetTile(position, layer, made);
    return *made;
}

template <class Tile> const Tile& tileAt(const LayeredBitmapEx& bitmap, const hx::Point& position, LAYER layer)
{
    return static_cast<const Tile&>(*bitmap.GetTile(position, layer));
}

// Writes the batch's DCT tiles as one coefficient image and decodes it into the buffer, then
// fills their true-colour twins.
hx::ErrorID decodeBatch(LayeredBitmapEx& bitmap, Coder& coder, const std::vector<hx::Point>& batch)
{
    const int tiles = int(batch.size());
    hx::mem::MemoryAtomList image;
    hx::ErrorID error = coder.writeCoefficients(
        image, {tiles, 1}, false, [&](jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info) {
            for (int m = 0; m < tiles; ++m)
                tileAt<DctTile>(bitmap, batch[m], LAYER_DCT).CopyOutCoeff(arrays, info, m, 0);
        });
    if (error == hx::NoError)
        error = coder.readScanlines(image, tiles);
    if (error != hx::NoError)
        return error;
    for (size_t k = 0; k < batch.size(); ++k)
        twinAt<TrueColorTile>(bitmap, batch[k], TRUE_COLOR).CopyIn24(tileColumn(coder, k), kRowWords);
    return hx::NoError;
}

// Encodes the batch's true-colour tiles as one image and fills their DCT twins from its
// coefficients.
hx::ErrorID encodeBatch(LayeredBitmapEx& bitmap, Coder& coder, const std::vector<hx::Point>& batch)
{
    for (size_t k = 0; k < batch.size(); ++k)
        tileAt<TrueColorTile>(bitmap, batch[k], LAYER_TRUECOLOR).CopyOut24(tileColumn(coder, k), kRowWords);
    const int tiles = int(batch.size());
    hx::mem::MemoryAtomList image;
    if (const hx::ErrorID error = coder.writeScanlines(image, tiles))
        return error;
    return coder.readCoefficients(image, {tiles, 1}, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
        for (int m = 0; m < tiles; ++m)
            twinAt<DctTile>(bitmap, batch[m], DCT).CopyInCoeff(arrays, info, m);
    });
}

using BatchCoding = hx::ErrorID (*)(LayeredBitmapEx&, Coder&, const std::vector<hx::Point>&);

// Codes the rectangle batch by batch; the first failing batch ends it.
bool transcode(LayeredBitmapEx& bitmap, const hx::Rect& rect, LAYER from, LAYER to, BatchCoding code,
               const char* failure)
{
    if (!bitmap.hasLayer(from))
        return false;
    Coder& coder = LayeredBitmapEx::gSharedCoder;
    hx::threading::LockableGuard guard(&coder);
    if (bitmap.PreserveWorkSize(rect, to) != hx::NoError)
        return false;
    TileBatches batches(bitmap, rect, from);
    for (const std::vector<hx::Point>* batch = &batches.next(); !batch->empty(); batch = &batches.next()) {
        if (code(bitmap, coder, *batch) != hx::NoError) {
            hx::FullLog(hx::LogError) << failure << std::endl;
            return false;
        }
    }
    return true;
}

} // namespace

bool LayeredBitmapEx::TranscodeJpeg2TrueColor(const hx::Rect& rect)
{
    return transcode(*this, rect, LAYER_DCT, LAYER_TRUECOLOR, &decodeBatch, "error during jpeg-decoding... abort here.");
}

bool LayeredBitmapEx::TranscodeTrueColor2Jpeg(const hx::Rect& rect)
{
    return transcode(*this, rect, LAYER_TRUECOLOR, LAYER_DCT, &encodeBatch, "error during jpeg-encoding... abort here.");
}

} // namespace service::bmp_processing
