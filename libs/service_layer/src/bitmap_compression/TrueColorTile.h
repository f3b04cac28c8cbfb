#pragma once
// A tile of 256 pixels of their own. On the wire each pixel takes 15 bits of colour (the top
// five bits of red, green and blue) and one bit telling whether it is transparent: 512 bytes of
// little-endian 16-bit values in pixel order. The web form and the JPEG transcoders see it as
// rows of 48 bytes, red, green and blue per pixel.

#include "ErrorID.h"
#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <array>
#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

class TrueColorTile final : public MicroTile, public hx::mem::CachingAllocator<TrueColorTile, 8, 32700> {
    using Pool = hx::mem::CachingAllocator<TrueColorTile, 8, 32700>;

public:
    static constexpr uint32_t kPayloadBytes = 2 * kTilePixels;
    static constexpr int kRgbRowBytes = 3 * kTileSide;
    static constexpr int kRgbRowWords = kRgbRowBytes / 4;

    using Pool::operator new;
    using Pool::operator delete;

    // A pixel in 15-bit colour with the transparency bit, and back (the low three bits of
    // every channel come back 0, a transparent pixel with top byte 0xff).
    static uint16_t toWire(uint32_t pixel);
    static uint32_t fromWire(uint16_t value);

    // With every pixel selected the pixels are taken opaque (top byte cleared); with some of
    // them each masked pixel is taken as it is.
    void CopyIn(const uint32_t* pixels, int stride, const TileMask& mask) override;
    void CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter& filter) const override;
    bool equals(const MicroTile& other, const TileMask& mask) const override;
    // Whether the masked pixels equal the picture's, all 32 bits; true for an empty mask.
    bool equals(const uint32_t* pixels, int stride, const TileMask& mask) const;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return TRUE_COLOR; }
    void UpdateHash(hx::Crc16& crc) const override;

    void serialize(hx::mem::MemoryAtomList& out) const;
    // Takes 512 bytes from the front of `in`; hx_WrongFormat, taking nothing, when fewer lie there.
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in);

    // Row 0 ... 15 as 48 bytes of red, green, blue.
    void SerializeRgbRow(hx::mem::MemoryAtomList& out, int row) const;
    // The 16 rows in the 48-byte form, row y starting stride * y words after `out`.
    void CopyOut24(uint32_t* out, int stride) const;
    void copyOut24(uint32_t* out, int row) const;
    // Reads the 16 rows of that form back, every pixel opaque.
    void CopyIn24(const uint32_t* in, int stride);
    void copyIn24(int row, const uint32_t* in);

    uint32_t pixel(int n) const { return mPixels[n]; }
    void setPixel(int n, uint32_t value) { mPixels[n] = value; }
    const uint32_t* pixels() const { return mPixels.data(); }
    uint32_t* pixels() { return mPixels.data(); }

private:
    std::array<uint32_t, kTilePixels> mPixels{};
};

} // namespace service::bmp_processing
