#pragma once
// One picture as a grid of 16 x 16-pixel tiles in four layers: palette (single-colour and
// palette tiles), true colour, DCT and reference. A position may hold a tile in several layers
// at once; the bitmap owns its tiles. Layers travel between peers one region at a time, and
// the writers pick the tiles to send with the tile filter below.
//
// Rectangles, regions and positions are in tile units. A peer chooses the extents of what it
// sends, so no grid grows beyond 1024 tiles (16384 pixels) per side: a larger size is refused
// with hx_OutOfRessource and allocates nothing.
//
// A bitmap is used by one thread at a time; the JPEG coder that all bitmaps share has a lock
// of its own.

#include "ErrorID.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/TileGrid.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Geometry.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace hx {
class BitArray;
class Bitmap;
class Crc16;
class Region;
class StatBitArray;
struct ColorFilter;
namespace mem {
class MemoryAtomList;
}
} // namespace hx

namespace service::bmp_processing {

class PaletteUpdate;
class SortedPixelClouds;
struct PixelColorCount;

enum LAYER : int32_t {
    LAYER_PALETTE = 0,
    LAYER_TRUECOLOR = 1,
    LAYER_DCT = 2,
    LAYER_REFERENCE = 3,
    // No layer; the exclusive end of layer ranges.
    LAYER_NONE = 4
};

// The layer that holds each tile kind, for the kinds 0 ... 7 and the end of kind ranges, 8.
inline constexpr LAYER ColorGroupToLayer[9] = {LAYER_PALETTE,   LAYER_PALETTE, LAYER_PALETTE,
                                               LAYER_PALETTE,   LAYER_TRUECOLOR, LAYER_TRUECOLOR,
                                               LAYER_DCT,       LAYER_REFERENCE, LAYER_NONE};

class LayeredBitmapEx : public hx::SingleThreadPolicy {
public:
    class JpegCoder;
    // The one JPEG coder of the process, serving every bitmap.
    static JpegCoder gSharedCoder;

    static constexpr int TILE_WIDTH = kTileSide;
    static constexpr int TILE_HEIGHT = kTileSide;
    static constexpr int32_t kMaxTilesPerSide = 1024;
    static constexpr int32_t kMaxPixelsPerSide = kMaxTilesPerSide * TILE_WIDTH;

    // A size that Resize refuses leaves the bitmap at 0 x 0.
    explicit LayeredBitmapEx(const hx::Point& size);
    ~LayeredBitmapEx() override = default;

    // Whether a grid of that many tiles may be made: both parts 0 ... 1024.
    static bool fitsTileCap(const hx::Point& size);
    // Whether a region of a peer may be handled: hx_WrongParameter below 0, hx_OutOfRessource
    // for a bounding box reaching beyond 1024 tiles.
    static hx::ErrorID checkTileRegion(const hx::Region& region);

    const hx::Point& size() const { return mSize; }
    bool hasLayer(LAYER layer) const { return isLayer(layer) && mLayers[layer].present(); }
    // The tile at a position; null when there is none, also outside the grid.
    MicroTile* GetTile(const hx::Point& position, LAYER layer) const;

    // Nothing for the current size; otherwise every present layer is reshaped to the new size,
    // and an empty size drops every layer. hx_WrongParameter for a negative part.
    hx::ErrorID Resize(const hx::Point& size);
    // Reshapes one layer, making it present; see TileGrid::reshape.
    hx::ErrorID Allocate(LAYER layer, const hx::Point& size);
    // Grows the grid to hold a non-empty rectangle (at non-negative coordinates), then makes the
    // layer present unless it is LAYER_NONE.
    hx::ErrorID PreserveWorkSize(const hx::Rect& rect, LAYER layer);
    // The same for a size whose parts are both positive.
    hx::ErrorID PreserveWorkSize(const hx::Point& size, LAYER layer);
    // Takes ownership of `tile` (null empties the position), making the layer present for a
    // tile. A position outside the grid (hx_InvalidOffset) or a tile of another layer's kind
    // (hx_WrongParameter) releases the tile and changes nothing else.
    hx::ErrorID SetTile(const hx::Point& position, LAYER layer, MicroTile* tile);
    // Releases the layer's tiles and its array.
    void Delete(LAYER layer);
    // Release the tiles of one layer, or of all four, keeping the arrays.
    void ClearContent(LAYER layer);
    void ClearContent();

    // The tile filter of the layer writers. A position is eligible when it is set in the
    // pending grid (when one is given), its 3 x 3 block is set in the coarse grid (when one is
    // given) and the layer holds a tile there. An eligible position clears its pending bit
    // when `clear` is set and is marked in the sent grid when one is given.
    bool isTileAllowed(const hx::Point& position, LAYER layer, hx::StatBitArray* pending, bool clear,
                       const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
    // The web form's filter: the position is set in the mask and its 3 x 3 block in the coarse
    // grid (each when given); a passing position is marked in the sent grid when one is given.
    static bool isTileAllowed(const hx::Point& position, const hx::BitArray* mask, const hx::StatBitArray* coarse,
                              hx::StatBitArray* sent);

    // Positions of the rectangle holding a tile in a layer of [from, to) that pass the filter,
    // without clearing or marking.
    int GetNumberTiles(const hx::Rect& rect, LAYER from, LAYER to, const hx::StatBitArray* pending,
                       const hx::StatBitArray* coarse) const;
    // The same over the region's rectangles, without filter.
    int GetNumberTiles(const hx::Region& region, LAYER from, LAYER to) const;
    // The tiles of the kinds [from, to) in the rectangle, looked for in their layers.
    int GetNumberTiles(const hx::Rect& rect, COLOR_GROUP from, COLOR_GROUP to) const;
    // The top rows of the rectangle down to the row in which the count of positions holding a
    // tile of the layers reaches n, with that count; the whole rectangle and its count when it
    // holds fewer.
    std::pair<hx::Rect, int> GetRectWithNumberTiles(const hx::Rect& rect, LAYER from, LAYER to, int n) const;
    // Adds a 1 x 1 rectangle to `out` for each position of the rectangle holding a tile of
    // the layer.
    void GetDefinedRegion(const hx::Rect& rect, LAYER layer, hx::Region& out) const;
    // False when a position set in `grid` and inside the bitmap holds no tile in any layer.
    bool Contains(const hx::BitArray& grid) const;

    // The QUV8 form of one layer of a region: the layer's run codes are appended to `runs`, its
    // tiles to `data`, for the positions the tile filter lets pass. Layers 0, 1 and 2 travel;
    // another layer, or one without an array, writes nothing. Answers the tiles written, or -1,
    // writing nothing, for a region reaching outside the grid or visiting more than 16383
    // positions (the longest skip a run code carries), or for a coefficient image the coder
    // failed to write.
    int serialize_quv8_format(hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data, LAYER layer,
                              const hx::Region& region, hx::StatBitArray* pending, bool clear,
                              const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
    // The DCT layer as differences from the reference bitmap's DCT tiles, which the receiver
    // adds to its copy of that picture; a tile without a reference tile travels whole. The
    // counters (each may be null) receive the changed and unchanged coefficient positions.
    // -1, writing nothing, also when this bitmap or the reference has no DCT array.
    int SerializeIncrementalDctLayer(hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data,
                                     const LayeredBitmapEx& reference, const hx::Region& region, int* changed,
                                     int* unchanged, hx::StatBitArray* pending, bool clear,
                                     const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
    // Reads one layer of the region written as above: the whole run list, and exactly the
    // layer's bytes from the front of the data list. Every position that receives a tile is
    // marked in `changed`; the palette and true-colour readers empty their inactive positions,
    // the DCT reader keeps them, and with `delta` adds the received coefficients to its tiles.
    // An empty run list changes nothing. hx_WrongParameter when `changed` does not cover the
    // region, hx_OutOfRessource for a region beyond 1024 tiles per side; a malformed layer
    // stops the read with hx_WrongFormat, the positions read so far kept and marked.
    hx::ErrorID deserialize_quv8_format(LAYER layer, const hx::Region& region, bool delta,
                                        hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data,
                                        hx::BitArray& changed);
    // Gives every DCT tile of the rectangle a true-colour twin (the tile already there, or a new
    // one), decoded through the shared coder; the DCT tiles stay. The grid first grows to cover
    // the rectangle. False, with nothing done, without a DCT layer or when the grid may not grow
    // that far; false too when the coder fails, after an error record: the tiles of that batch
    // of 512 and of later ones are left as they were.
    bool TranscodeJpeg2TrueColor(const hx::Rect& rect);
    // The opposite way: every true-colour tile of the rectangle gets a DCT twin, on the same
    // terms with the layers swapped.
    bool TranscodeTrueColor2Jpeg(const hx::Rect& rect);

    // Puts every palette entry whose colour is not 0 into the update's tile colours, in index
    // order; an index the update names already keeps its colour there.
    void GetCurrentPalette(PaletteUpdate& update) const;
    // Applies an update: its moves in list order (the merged entry takes the keeping entry's
    // colour), then the table colours, then the tile colours. Only a move or a tile colour
    // makes every palette tile follow the moves and reread its colours. An index of 255 or more
    // anywhere refuses the whole update with hx_WrongParameter, changing nothing.
    hx::ErrorID UpdatePalette(const PaletteUpdate& update);

    // Moves the tiles of the layers [from, to) at the positions of the rectangle set in `mask`
    // (source positions) out of `source` to the same positions moved by `offset`, growing this
    // grid to hold them. Where the source has no array for a layer, this bitmap's tiles at the
    // target positions are released. The rectangle is cut to the source's grid; a target below
    // 0 (hx_WrongParameter) or beyond 1024 tiles (hx_OutOfRessource), and `source` being this
    // bitmap (hx_WrongParameter), move nothing.
    hx::ErrorID Update(const hx::Point& offset, LayeredBitmapEx& source, const hx::Rect& rect, LAYER from, LAYER to,
                       const hx::BitArray& mask);
    // The same for each rectangle of the region in the region's order; the region is checked
    // whole before anything moves.
    hx::ErrorID Update(const hx::Point& offset, LayeredBitmapEx& source, const hx::Region& region, LAYER from,
                       LAYER to, const hx::BitArray& mask);
    // Copies the tiles of every layer in the rectangle of `source` to this bitmap, the
    // rectangle's top-left corner going to (0, 0); positions without a source tile keep theirs.
    // The rectangle is cut to the source's grid; a target beyond 1024 tiles copies nothing
    // (hx_OutOfRessource).
    hx::ErrorID Clone(const LayeredBitmapEx& source, const hx::Rect& rect);
    // Whether both grids have one size and the layers [from, to) hold equal tiles at every
    // position; a layer one bitmap lacks matches where the other holds no tile there.
    bool equals(const LayeredBitmapEx& other, LAYER from, LAYER to) const;
    // The CRC-16 of the layer's tiles in the region's rectangles (each cut to the grid, in scan
    // order); 0 for a layer without an array.
    uint16_t GetHash(LAYER layer, const hx::Region& region) const;
    // Adds the layer's tiles in the rectangle (cut to the grid) to a running CRC.
    void GetHash(hx::Crc16& crc, LAYER layer, const hx::Rect& rect) const;
    // Adds to `out` the parts of the region (picture pixels, cut to the picture) whose pixels
    // the reference layer does not hold, grown by `margin` and snapped out to whole tiles;
    // picture pixel p is pixel p + (a - b) of the grid. Without a reference layer the region's
    // box, grown by the margin above and below, is added. True when anything was added.
    bool CheckForDifference(const hx::Point& a, const hx::Point& b, const hx::Region& region,
                            const hx::Bitmap& picture, int margin, hx::Region& out) const;

    // Paints the palette layer over the true-colour layer (the fill tile where that has no
    // tile, also beyond the grid) through the filter into the target's clip region, pixel p at
    // drawing position p - offset. Positions left of or above the grid are not painted and
    // logged as an error. The fill colour becomes `fillColor`.
    void Paint(hx::Bitmap& target, const hx::Point& offset, const hx::ColorFilter& filter, uint32_t fillColor);
    // Copies the tiles of one layer unfiltered into the target's clip region, pixel p at
    // drawing position p.
    void PaintLayer(hx::Bitmap& target, LAYER layer) const;

    // Painted where no true-colour tile lies: every pixel the fill colour.
    const TrueColorTile& fillTile() const { return mFillTile; }
    uint32_t fillColor() const { return mFillColor; }
    // All coefficients zero: stands for missing tiles in coefficient images.
    const DctTile& zeroTile() const { return mZeroTile; }
    // The global colour table of the palette tiles, indices 0 ... 254.
    const std::vector<uint32_t>& palette() const { return mPalette; }

    // The clouds behind the palette of an encoding bitmap: 253 entries, made on the first call.
    SmartPtr<SortedPixelClouds> GetAdaptivePalette();
    // Every palette tile, from the last position to the first, adds its pixels per palette
    // index to the table; answers the pixels added, 0 without a palette layer.
    unsigned SummarizePixels(PixelColorCount (&table)[255]);

private:
    static bool isLayer(LAYER layer) { return layer >= LAYER_PALETTE && layer < LAYER_NONE; }
    // The part of the rectangle that lies inside the grid.
    hx::Rect clipped(const hx::Rect& rect) const;
    bool holdsTile(int32_t x, int32_t y, LAYER from, LAYER to) const;
    int countPositions(const hx::Rect& rect, LAYER from, LAYER to, const hx::StatBitArray* pending,
                       const hx::StatBitArray* coarse) const;
    void presentLayer(LAYER layer);
    void setFillColor(uint32_t color);
    // Moves one rectangle already cut to the source's grid, this grid holding its target.
    void moveTiles(const hx::Point& offset, LayeredBitmapEx& source, const hx::Rect& rect, LAYER from, LAYER to,
                   const hx::BitArray& mask);

    hx::Point mSize;
    std::array<TileGrid, LAYER_NONE> mLayers;
    TrueColorTile mFillTile;
    uint32_t mFillColor;
    DctTile mZeroTile;
    std::vector<uint32_t> mPalette;
    SmartPtr<SortedPixelClouds> mAdaptivePalette;
};

} // namespace service::bmp_processing
