#pragma once
// The palette-based tile kinds: a tile of one colour and tiles of 2, 4 or 16 local colours,
// each naming its colours by index into the layered bitmap's global palette of 255 entries.
// Global index 253 stands for transparent pixels, through which the true-colour tile at the
// same position shows.
//
// Payloads inside a layer's data list: a single-colour tile is 1 byte (its palette index); a
// palette tile is 256 bytes, the palette index of every pixel in pixel order, whatever its
// number of local colours. The readers check the bytes before taking them and refuse, leaving
// the list and the tile as they were, a payload cut short, an index of 255 or more, and more
// distinct indices than the tile has local entries.

#include "ErrorID.h"
#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

using ColorTable = std::vector<unsigned int>;

class PaletteBasedTile : public MicroTile {
public:
    using MicroTile::CopyOut;

    // Paints the masked pixels filtered; a transparent pixel takes the pixel of the second
    // source (the true-colour layer beneath) at the same place.
    virtual void CopyOut(uint32_t* pixels, int stride, const uint32_t* beneath, int beneathStride,
                         const TileMask& mask, const hx::ColorFilter& filter) const = 0;
    // Appends the payload.
    virtual void serialize(hx::mem::MemoryAtomList& out) const = 0;
    // Takes the payload from the front of `in`, colours from `table`; hx_WrongFormat leaves
    // both unchanged.
    virtual hx::ErrorID deserialize(hx::mem::MemoryAtomList& in, const ColorTable& table) = 0;
    // Appends the 16 global palette indices of row 0 ... 15, left to right.
    virtual void SerializeRow(hx::mem::MemoryAtomList& out, int row) const = 0;
    // Every local colour becomes table[its palette index]; the transparent entry's colour is
    // TRANSPARENT_STAMP, an index beyond the table gives EMPTY_STAMP.
    virtual void UpdateColorTable(const ColorTable& table) = 0;
    // Moves the entries' palette indices by the remap table (one word per palette index, all
    // ones for "not moved"; the pixel counts stay), then rereads the colours from `table`.
    virtual void ExchangeColorTable(const ColorTable& mapping, const ColorTable& table) = 0;
    // Writes the local colours into `table` at their palette indices (TRANSPARENT_STAMP at 253
    // for a tile with transparent pixels); answers the highest index written, 0 for none.
    virtual int ExportColorTable(ColorTable& table) const = 0;

    // The local index standing for global index 253, or -1 without transparent pixels.
    int32_t transparentIndex() const { return mTransparentIndex; }
    // Local entries in use, the transparent entry not counted.
    int32_t colorCount() const { return mColorCount; }
    // Whether the entries still hold the encoder's pixel-set numbers instead of palette indices.
    bool isPending() const { return mPending; }

protected:
    PaletteBasedTile() = default;

    int32_t mTransparentIndex = -1;
    int32_t mColorCount = 0;
    bool mPending = false;
};

class SingleColorTile final : public PaletteBasedTile,
                              public hx::mem::CachingAllocator<SingleColorTile, 8, 32700> {
public:
    using hx::mem::CachingAllocator<SingleColorTile, 8, 32700>::operator new;
    using hx::mem::CachingAllocator<SingleColorTile, 8, 32700>::operator delete;

    void CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter& filter) const override;
    void CopyOut(uint32_t* pixels, int stride, const uint32_t* beneath, int beneathStride, const TileMask& mask,
                 const hx::ColorFilter& filter) const override;
    // Same kind and same colour; the mask does not matter.
    bool equals(const MicroTile& other, const TileMask& mask) const override;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return SINGLE_COLOR; }
    void UpdateHash(hx::Crc16& crc) const override;

    void serialize(hx::mem::MemoryAtomList& out) const override;
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in, const ColorTable& table) override;
    void SerializeRow(hx::mem::MemoryAtomList& out, int row) const override;
    void UpdateColorTable(const ColorTable& table) override;
    void ExchangeColorTable(const ColorTable& mapping, const ColorTable& table) override;
    int ExportColorTable(ColorTable& table) const override;

    uint32_t color() const { return mColor; }
    // The global palette index (low 16 bits of the entry).
    unsigned paletteIndex() const { return mEntry & 0xffff; }
    void setEntry(unsigned paletteIndex, uint32_t color);

private:
    uint32_t mColor = 0;
    uint32_t mEntry = 0;
};

// Kind 1, 2 or 3: N = 2, 4 or 16 local colours, B = 1, 2 or 4 bits per pixel index.
template <COLOR_GROUP Kind>
class PaletteTile final : public PaletteBasedTile, public hx::mem::CachingAllocator<PaletteTile<Kind>, 8, 32700> {
    static_assert(Kind >= PALETTE_2 && Kind <= PALETTE_16, "palette tiles are kinds 1 to 3");
    using Pool = hx::mem::CachingAllocator<PaletteTile<Kind>, 8, 32700>;

public:
    static constexpr int B = 1 << (Kind - 1);
    static constexpr int N = 1 << B;
    static constexpr int kIndexWords = kTilePixels * B / 32;
    static constexpr int kPayloadBytes = kTilePixels;

    using Pool::operator new;
    using Pool::operator delete;

    // Writes each masked pixel's local colour unfiltered (TRANSPARENT_STAMP where transparent).
    void CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter& filter) const override;
    void CopyOut(uint32_t* pixels, int stride, const uint32_t* beneath, int beneathStride, const TileMask& mask,
                 const hx::ColorFilter& filter) const override;
    // Another palette-based tile whose masked pixels have the same colours.
    bool equals(const MicroTile& other, const TileMask& mask) const override;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return Kind; }
    // Hashes the index words only: tiles with one pattern in other colours hash alike.
    void UpdateHash(hx::Crc16& crc) const override;

    void serialize(hx::mem::MemoryAtomList& out) const override;
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in, const ColorTable& table) override;
    void SerializeRow(hx::mem::MemoryAtomList& out, int row) const override;
    void UpdateColorTable(const ColorTable& table) override;
    void ExchangeColorTable(const ColorTable& mapping, const ColorTable& table) override;
    int ExportColorTable(ColorTable& table) const override;

    // The local index of pixel n (0 ... 255).
    unsigned localIndex(int n) const
    {
        const int bit = n * B;
        return (mIndexWords[bit / 32] >> (32 - B - bit % 32)) & (N - 1);
    }
    // The colour of local entry i, and its global palette index.
    uint32_t color(unsigned i) const { return mColors[i]; }
    unsigned paletteIndex(unsigned i) const { return mEntries[i] & 0xffff; }

private:
    void setLocalIndex(int n, unsigned index);
    uint32_t pixelColor(int n) const { return mColors[localIndex(n)]; }

    std::array<uint32_t, kIndexWords> mIndexWords{};
    std::array<uint32_t, N> mColors{};
    // Low 16 bits the global palette index, high 16 bits the encoder's pixel count.
    std::array<uint32_t, N> mEntries{};
};

extern template class PaletteTile<PALETTE_2>;
extern template class PaletteTile<PALETTE_4>;
extern template class PaletteTile<PALETTE_16>;

} // namespace service::bmp_processing
