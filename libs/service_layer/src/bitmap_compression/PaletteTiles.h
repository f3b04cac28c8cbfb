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
//
// On the encoding side a tile made by the classifier keeps its pixels in the adaptive palette
// (the shared clouds): its entries first hold the pixel-set numbers the palette answered,
// then palette indices, and its pixel counts go back to the palette when it is destroyed. A
// tile made by the payload reader, or a clone, holds no share of the palette.

#include "ErrorID.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PixelDescription.h"
#include "mem/CachingAllocator.h"
#include "smart_ptr/SmartPtr.h"

#include <array>
#include <cstdint>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

using ColorTable = std::vector<unsigned int>;

class SortedPixelClouds;
class TrueColorTile;
struct PixelColorCount;

using PixelDescriptions = PixelDescription[kTileSide][kTileSide];

class PaletteBasedTile : public MicroTile {
public:
    using MicroTile::CopyIn;
    using MicroTile::CopyOut;

    // Builds the tile from the classifier's rating: the palette clouds of the tile's clouds
    // enter the shared clouds and the tile becomes pending. With a true-colour tile, the
    // pixels of other clouds are transparent and the taken-over pixels of the true-colour tile
    // become `stamp`. hx_WrongParameter, changing nothing, when the palette clouds do not fit
    // the tile's entries, a description names no cloud, or pixels of other clouds have no
    // true-colour tile to go to.
    virtual hx::ErrorID CopyIn(TrueColorTile* trueColor, const PixelDescriptions& descriptions,
                               const SmartPtr<SortedPixelClouds>& shared, const SortedPixelClouds& tileClouds,
                               unsigned stamp) = 0;
    // Turns the pending entries' pixel-set numbers into palette indices, with the colours the
    // shared clouds give out; nothing for a tile that is not pending.
    virtual void FinishPaletteIndizes() = 0;
    // Adds the pixels of every entry to the table at its palette index (a record still at
    // EMPTY_STAMP takes the palette's colour); answers the pixels added, transparent ones not
    // counted, 0 while pending.
    virtual unsigned SummarizePixels(PixelColorCount (&table)[255]) const = 0;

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
    // A copy holds no share of the shared clouds: only the original gives its pixels back.
    PaletteBasedTile(const PaletteBasedTile& other);
    ~PaletteBasedTile() override;

    // The palette index of the shared clouds' cloud that keeps a pixel set; -1 when the tile
    // holds no share or the clouds do not know the number.
    int indexOfPixelSet(int32_t number) const;
    // Gives n pixels of a palette index back to the shared clouds, when the tile holds a share.
    void giveBack(int index, int n, uint32_t color);
    // The colour the shared clouds give out for a palette index, EMPTY_STAMP when unknown.
    uint32_t givenOutColor(int index) const;
    // Adds c pixels of the palette index to the table (a record at EMPTY_STAMP takes the
    // colour the shared clouds keep, else `ownColor`); answers c.
    unsigned summarize(PixelColorCount (&table)[255], unsigned index, unsigned c, uint32_t ownColor) const;

    SmartPtr<SortedPixelClouds> mClouds;
    int32_t mTransparentIndex = -1;
    int32_t mColorCount = 0;
    bool mPending = false;
};

class SingleColorTile final : public PaletteBasedTile,
                              public hx::mem::CachingAllocator<SingleColorTile, 8, 32700> {
public:
    using hx::mem::CachingAllocator<SingleColorTile, 8, 32700>::operator new;
    using hx::mem::CachingAllocator<SingleColorTile, 8, 32700>::operator delete;

    SingleColorTile() = default;
    SingleColorTile(const SingleColorTile&) = default;
    ~SingleColorTile() override;

    using PaletteBasedTile::CopyIn;
    // Takes the first palette cloud only; the other inputs are not used.
    hx::ErrorID CopyIn(TrueColorTile* trueColor, const PixelDescriptions& descriptions,
                       const SmartPtr<SortedPixelClouds>& shared, const SortedPixelClouds& tileClouds,
                       unsigned stamp) override;
    void FinishPaletteIndizes() override;
    unsigned SummarizePixels(PixelColorCount (&table)[255]) const override;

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
    // While pending: the pixel-set number of the shared clouds that keeps the pixels.
    int32_t mPendingSet = -1;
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

    PaletteTile() = default;
    PaletteTile(const PaletteTile&) = default;
    ~PaletteTile() override;

    using PaletteBasedTile::CopyIn;
    hx::ErrorID CopyIn(TrueColorTile* trueColor, const PixelDescriptions& descriptions,
                       const SmartPtr<SortedPixelClouds>& shared, const SortedPixelClouds& tileClouds,
                       unsigned stamp) override;
    void FinishPaletteIndizes() override;
    unsigned SummarizePixels(PixelColorCount (&table)[255]) const override;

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
    // The encoder's pixel count of local entry i.
    unsigned pixelCount(unsigned i) const { return mEntries[i] >> 16; }
    // While pending: the pixel-set number of the shared clouds that keeps entry i's pixels.
    int32_t pendingSet(unsigned i) const { return mPendingSets[i]; }

private:
    void setLocalIndex(int n, unsigned index);
    uint32_t pixelColor(int n) const { return mColors[localIndex(n)]; }
    // The colour pixel n shows over the pixel beneath it: that pixel where n is transparent.
    uint32_t shownColor(int n, uint32_t beneath) const
    {
        const unsigned local = localIndex(n);
        const bool transparent = mTransparentIndex >= 0 && local == static_cast<unsigned>(mTransparentIndex);
        return transparent ? beneath : mColors[local];
    }

    std::array<uint32_t, kIndexWords> mIndexWords{};
    std::array<uint32_t, N> mColors{};
    // Low 16 bits the global palette index, high 16 bits the encoder's pixel count.
    std::array<uint32_t, N> mEntries{};
    // Pixel-set numbers run past 16 bits in a pass over a large picture, so a pending tile
    // keeps them apart from its entries.
    std::array<int32_t, N> mPendingSets{};
};

extern template class PaletteTile<PALETTE_2>;
extern template class PaletteTile<PALETTE_4>;
extern template class PaletteTile<PALETTE_16>;

} // namespace service::bmp_processing
