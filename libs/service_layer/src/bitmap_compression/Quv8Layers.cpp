// The palette and true-colour layers in the QUV8 form, and the entry points of all three layers.
#include "bitmap_compression/Quv8Layers.h"

#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/Quv8RunCodes.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"

namespace service::bmp_processing {

namespace quv8 {

// Positions are not part of the stream: writer and reader each derive them from the region through
// this function, so both sides must keep the same order.
hx::Rectlist scanOrder(const hx::Region& region)
{
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    return rects;
}

bool writable(const hx::Region& region, const hx::Point& gridSize)
{
    if (region.IsEmpty())
        return true;
    const hx::Rect box = region.GetRgnBox();
    // Right and bottom are exclusive, so a box ending at 10 fits a grid 10 wide. The area bound
    // keeps every skip within the longest run code.
    return box.left >= 0 && box.top >= 0 && box.right <= gridSize.x && box.bottom <= gridSize.y
        && region.Area() <= RunCodeWriter::kMaxPositions;
}

hx::ErrorID readable(const hx::Region& region, const hx::BitArray& changed)
{
    if (const hx::ErrorID error = LayeredBitmapEx::checkTileRegion(region))
        return error;
    const hx::Rect box = region.GetRgnBox();
    // The grid of marks has to cover the region because the layer readers set a mark for each tile
    // they take.
    const bool covered = region.IsEmpty() || (box.right <= changed.width() && box.bottom <= changed.height());
    return covered ? hx::NoError : hx::hx_WrongParameter;
}

} // namespace quv8

namespace {

using quv8::RectCursor;
using quv8::TileFilter;

// Each palette tile is preceded by a header byte naming its kind when the kind differs from
// the previous tile's; a run of tiles of one kind is announced by count bytes, each saying how
// many of up to 15 tiles follow the first without a marker.
class PaletteMarkers {
public:
    // A change of kind writes a header byte and the tile directly; further tiles of that kind are
    // parked until their count is known. Eighteen tiles of one kind become a header and one tile,
    // count byte 14 and fifteen tiles, then count byte 1 and two tiles.
    void add(const MicroTile& tile)
    {
        const COLOR_GROUP kind = tile.GetType();
        const auto& payload = static_cast<const PaletteBasedTile&>(tile);
        if (kind != mKind) {
            // The parked tiles belong to the previous kind, so they have to go out before the new
            // header.
            closeCount();
            const uint8_t header = static_cast<uint8_t>(kHeader | kind);
            mData.push_back(&header, 1);
            payload.serialize(mData);
            mKind = kind;
            return;
        }
        if (mCounted == kMaxCounted)
            closeCount();
        payload.serialize(mCountedTiles);
        ++mCounted;
    }

    // Nothing reaches the caller's list before this call, which also flushes the tiles still
    // parked.
    void finish(hx::mem::MemoryAtomList& data)
    {
        closeCount();
        data.push_back(mData);
    }

    static constexpr uint8_t kHeader = 0x80;

private:
    static constexpr int kMaxCounted = 15;

    void closeCount()
    {
        if (!mCounted)
            return;
        // The count is stored less one, 0 to 14, which leaves the high bit clear and so tells it
        // from a header byte.
        const uint8_t count = static_cast<uint8_t>(mCounted - 1);
        mData.push_back(&count, 1);
        mData.push_back(mCountedTiles);
        mCounted = 0;
    }

    hx::mem::MemoryAtomList mData;
    hx::mem::MemoryAtomList mCountedTiles;
    int mCounted = 0;
    // No tile kind is -1, so the first tile gets a header.
    int mKind = -1;
};

// A single tile kind needs no markers. The class offers the same add and finish as PaletteMarkers,
// so writeTileLayer works with either.
class TrueColorPayloads {
public:
    void add(const MicroTile& tile) { static_cast<const TrueColorTile&>(tile).serialize(mData); }
    void finish(hx::mem::MemoryAtomList& data) { data.push_back(mData); }

private:
    hx::mem::MemoryAtomList mData;
};

// Visits every position of the rectangles; the filter's choice becomes the run codes, the
// chosen tiles go to the payload writer.
template <class Payloads>
int writeTileLayer(const LayeredBitmapEx& bitmap, LAYER layer, const hx::Rectlist& rects, const TileFilter& filter,
                   hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data)
{
    // One writer serves all rectangles, so a skip can cross from one into the next: two inactive
    // positions ending a rectangle and one starting the next give a skip of 3.
    RunCodeWriter codes;
    Payloads payloads;
    int written = 0;
    for (const hx::Rect& rect : rects) {
        for (RectCursor at(rect); !at.atEnd(); at.advance()) {
            if (!filter.allows(bitmap, at.position(), layer)) {
                codes.inactive();
                continue;
            }
            codes.active();
            // The tile is dereferenced directly, which relies on the filter allowing only
            // positions that hold one.
            payloads.add(*bitmap.GetTile(at.position(), layer));
            ++written;
        }
    }
    codes.finish(runs);
    payloads.finish(data);
    return written;
}

// Takes palette tiles from the data list, following their marker bytes.
class PaletteTileReader {
public:
    static constexpr LAYER kLayer = LAYER_PALETTE;

    hx::ErrorID read(LayeredBitmapEx& bitmap, const hx::Point& position, hx::mem::MemoryAtomList& data)
    {
        if (const hx::ErrorID error = nextKind(data))
            return error;
        // The smart pointer frees the tile when its payload is malformed; release hands it to the
        // bitmap once it is complete.
        MicroTilePtr tile(MicroTile::Create(static_cast<COLOR_GROUP>(mKind)));
        if (auto* payload = static_cast<PaletteBasedTile*>(tile.get());
            payload->deserialize(data, bitmap.palette()) != hx::NoError)
            return hx::hx_WrongFormat;
        return bitmap.SetTile(position, kLayer, tile.release());
    }

private:
    // Settles mKind for the next tile, reading at most one marker byte. A count byte of 14 covers
    // this tile and announces 14 more, which then read no marker.
    hx::ErrorID nextKind(hx::mem::MemoryAtomList& data)
    {
        if (mAnnounced > 0) {
            --mAnnounced;
            return hx::NoError;
        }
        uint8_t marker = 0;
        if (data.pop_front(&marker, 1) != hx::NoError)
            return hx::hx_WrongFormat;
        if (marker & PaletteMarkers::kHeader) {
            mKind = marker & 0x7f;
            // Kinds beyond PALETTE_16 are refused before read creates a tile and casts it to a
            // palette tile.
            return mKind <= PALETTE_16 ? hx::NoError : hx::hx_WrongFormat;
        }
        // a count byte continues the previous tile's kind, so it cannot come first
        mAnnounced = marker;
        return mKind >= 0 ? hx::NoError : hx::hx_WrongFormat;
    }

    int mKind = -1;
    int mAnnounced = 0;
};

class TrueColorTileReader {
public:
    static constexpr LAYER kLayer = LAYER_TRUECOLOR;

    hx::ErrorID read(LayeredBitmapEx& bitmap, const hx::Point& position, hx::mem::MemoryAtomList& data)
    {
        // An existing tile is refilled in place and stays with the bitmap; only an empty position
        // needs a new one.
        if (auto* tile = static_cast<TrueColorTile*>(bitmap.GetTile(position, kLayer)))
            return tile->deserialize(data);
        MicroTilePtr tile(MicroTile::Create(TRUE_COLOR));
        if (static_cast<TrueColorTile*>(tile.get())->deserialize(data) != hx::NoError)
            return hx::hx_WrongFormat;
        return bitmap.SetTile(position, kLayer, tile.release());
    }
};

// Visits every position of the rectangles: an inactive one is emptied, an active one receives
// the next tile of the data list and is marked.
template <class TileReader>
hx::ErrorID readTileLayer(LayeredBitmapEx& bitmap, const hx::Rectlist& rects, hx::mem::MemoryAtomList& runs,
                          hx::mem::MemoryAtomList& data, hx::BitArray& changed)
{
    RunCodeReader codes(runs);
    TileReader tiles;
    for (const hx::Rect& rect : rects) {
        for (RectCursor at(rect); !at.atEnd(); at.advance()) {
            bool active = false;
            if (codes.next(active) != hx::NoError)
                return hx::hx_WrongFormat;
            const hx::Point& position = at.position();
            if (!active) {
                // Here an inactive position loses its tile, unlike in the DCT layer, where it
                // keeps it. The emptied position is not marked as changed.
                bitmap.SetTile(position, TileReader::kLayer, nullptr);
                continue;
            }
            if (tiles.read(bitmap, position, data) != hx::NoError)
                return hx::hx_WrongFormat;
            changed.Set(static_cast<uint32_t>(position.x), static_cast<uint32_t>(position.y));
        }
    }
    return hx::NoError;
}

} // namespace

// Answers the number of tiles written, 0 when the bitmap lacks the layer, and -1 when the region
// cannot be coded or the DCT coder fails.
int LayeredBitmapEx::serialize_quv8_format(hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data,
                                           LAYER layer, const hx::Region& region, hx::StatBitArray* pending,
                                           bool clear, const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
    if (layer > LAYER_DCT || !hasLayer(layer))
        return 0;
    if (!quv8::writable(region, mSize)) {
        hx::FullLog(hx::LogWarning) << "layer " << layer << " of a region of " << region.Area()
                                    << " positions outside a grid of " << mSize.x << " x " << mSize.y
                                    << " or beyond the run codes refused";
        return -1;
    }
    const hx::Rectlist rects = quv8::scanOrder(region);
    const TileFilter filter{pending, clear, coarse, sent};
    switch (layer) {
    case LAYER_PALETTE:
        return writeTileLayer<PaletteMarkers>(*this, layer, rects, filter, runs, data);
    case LAYER_TRUECOLOR:
        return writeTileLayer<TrueColorPayloads>(*this, layer, rects, filter, runs, data);
    default:
        return quv8::writeDctLayer(*this, rects, filter, {}, runs, data);
    }
}

hx::ErrorID LayeredBitmapEx::deserialize_quv8_format(LAYER layer, const hx::Region& region, bool delta,
                                                     hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data,
                                                     hx::BitArray& changed)
{
    // An empty run list means that nothing was sent for the layer, and the bitmap stays as it is.
    if (layer < LAYER_PALETTE || layer > LAYER_DCT || runs.empty())
        return hx::NoError;
    if (const hx::ErrorID error = quv8::readable(region, changed))
        return error;
    // This comes after the region checks, so a refused region never reaches it.
    if (const hx::ErrorID error = PreserveWorkSize(region.GetRgnBox(), layer))
        return error;
    const hx::Rectlist rects = quv8::scanOrder(region);
    switch (layer) {
    case LAYER_PALETTE:
        return readTileLayer<PaletteTileReader>(*this, rects, runs, data, changed);
    case LAYER_TRUECOLOR:
        return readTileLayer<TrueColorTileReader>(*this, rects, runs, data, changed);
    default:
        // Only the DCT layer uses the delta flag; the other two carry whole tiles.
        return quv8::readDctLayer(*this, rects, delta, runs, data, changed);
    }
}

} // namespace service::bmp_processing
