#pragma once
// One 16 x 16 tile of a picture in the tile codec, in one of seven kinds: a single colour, a
// palette of 2, 4 or 16 colours, true colour, JPEG coefficients (DCT) or a change-detection
// fingerprint (reference). Tiles come from a pool per kind: make them with MicroTile::Create
// (or Clone) and give them back with MicroTile::Delete.
//
// Pixels are 0xTTRRGGBB; the top byte is a transparency (0 paints the colour, 255 keeps what
// lies beneath). Pixel (x, y) of a tile is number y * 16 + x.

#include "bitmap_compression/PixelMask.h"

#include <cstdint>
#include <memory>

namespace hx {
class Crc16;
struct ColorFilter;
} // namespace hx

namespace service::bmp_processing {

// The kind of a tile; the numbers are part of the wire form.
enum COLOR_GROUP : int32_t {
    SINGLE_COLOR = 0,
    PALETTE_2 = 1,
    PALETTE_4 = 2,
    PALETTE_16 = 3,
    TRUE_COLOR = 4,
    // Made as a true-colour tile, which then reports TRUE_COLOR.
    TRUE_COLOR_ALTERNATE = 5,
    DCT = 6,
    REFERENCE = 7
};

// The transparent palette entry (global index 253) as a colour.
constexpr uint32_t TRANSPARENT_STAMP = 0xff55ff;
// A colour that has not been set.
constexpr uint32_t EMPTY_STAMP = 0xff56ff;
// What a real colour equal to one of the two marks above is given out as.
constexpr uint32_t STAMP_REPLACEMENT = 0xff57ff;

// The global palette index that stands for transparent pixels, and the palette's size.
constexpr unsigned kTransparentIndex = 253;
constexpr unsigned kPaletteSize = 255;

constexpr int kTileSide = 16;
constexpr int kTilePixels = kTileSide * kTileSide;

using TileMask = PixelMask<kTileSide, kTileSide>;

class MicroTile {
public:
    struct Deleter {
        void operator()(MicroTile* tile) const { MicroTile::Delete(tile); }
    };

    // A fresh tile of the kind from the kind's pool; null for a value outside 0 ... 7.
    static MicroTile* Create(COLOR_GROUP kind);
    // Gives the tile back to its pool; nothing for null.
    static void Delete(MicroTile* tile);

    MicroTile(const MicroTile&) = delete;
    MicroTile& operator=(const MicroTile&) = delete;

    // Takes the masked pixels of a picture (stride in pixels); kinds that are not made from
    // pixels ignore it.
    virtual void CopyIn(const uint32_t* pixels, int stride, const TileMask& mask);
    // Paints the masked pixels into a picture; kinds without pixels paint nothing.
    virtual void CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter& filter) const;
    virtual bool equals(const MicroTile& other, const TileMask& mask) const = 0;
    // A new tile of the same kind holding a copy of the content.
    virtual MicroTile* Clone() const = 0;
    virtual COLOR_GROUP GetType() const = 0;
    // Feeds the stored content, as little-endian bytes, into a running CRC-16.
    virtual void UpdateHash(hx::Crc16& crc) const = 0;

protected:
    MicroTile() = default;
    // Only Delete destroys tiles, so that every tile goes back to its own pool.
    virtual ~MicroTile() = default;
};

using MicroTilePtr = std::unique_ptr<MicroTile, MicroTile::Deleter>;

} // namespace service::bmp_processing
