#pragma once
// The encoder's memory of a tile: a 2-bit fingerprint code per pixel, enough to tell whether the
// tile of a new picture changed without keeping its colours. Pixel (x, y) samples two bits of
// its brightness s = (blue + 4 green + 2 red) >> 3, which two depending on its diagonal
// ((x + y) mod 4), so neighbouring pixels together keep all eight bits. Never sent.

#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <array>
#include <cstdint>

namespace hx {
struct Rect;
}

namespace service::bmp_processing {

class ReferenceTile final : public MicroTile, public hx::mem::CachingAllocator<ReferenceTile, 8, 32700> {
    using Pool = hx::mem::CachingAllocator<ReferenceTile, 8, 32700>;

public:
    using Pool::operator new;
    using Pool::operator delete;

    // The fingerprint code of pixel (x, y) of a tile.
    static unsigned code(uint32_t pixel, int x, int y);

    // Stores the codes of the masked pixels and keeps the others'.
    void CopyIn(const uint32_t* pixels, int stride, const TileMask& mask) override;
    // Writes the grey view of the codes (top byte 0) into the masked pixels, unfiltered.
    void CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter& filter) const override;
    // A reference tile whose masked pixels hold the same codes; with an empty mask all codes.
    bool equals(const MicroTile& other, const TileMask& mask) const override;
    // Whether every pixel of the rectangle (in tile coordinates, inside the tile) still gives
    // its stored code; true for an empty rectangle.
    bool equals(const uint32_t* pixels, int stride, const hx::Rect& rect) const;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return REFERENCE; }
    void UpdateHash(hx::Crc16& crc) const override;

    // The stored code of pixel (x, y).
    unsigned storedCode(int x, int y) const { return (mRows[y] >> (30 - 2 * x)) & 3; }

private:
    void storeCode(int x, int y, unsigned value);

    // One word per row: pixel 0's code in bits 31-30 ... pixel 15's in bits 1-0.
    std::array<uint32_t, kTileSide> mRows{};
};

} // namespace service::bmp_processing
