#include "bitmap_compression/PaletteTiles.h"

#include "bitmap_compression/TilePainting.h"
#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>

namespace service::bmp_processing {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "tile content is hashed as it lies in memory");

namespace {

uint32_t tableColor(const ColorTable& table, unsigned index)
{
    return index < table.size() ? table[index] : EMPTY_STAMP;
}

// An entry's palette index (low 16 bits) moved by the remap table; its pixel count (high 16 bits)
// stays. All ones, or an index beyond the table, means the entry did not move.
uint32_t remappedEntry(const ColorTable& mapping, uint32_t entry)
{
    const unsigned index = entry & 0xffff;
    if (index >= mapping.size() || mapping[index] == ~0u)
        return entry;
    return (entry & 0xffff0000u) | (mapping[index] & 0xffff);
}

bool isPaletteBased(const MicroTile& tile)
{
    return tile.GetType() >= SINGLE_COLOR && tile.GetType() <= PALETTE_16;
}

} // namespace

// ---- SingleColorTile

void SingleColorTile::CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter&) const
{
    painting::forEachMasked(mask, [&](int x, int y) { pixels[y * stride + x] = mColor; });
}

void SingleColorTile::CopyOut(uint32_t* pixels, int stride, const uint32_t*, int, const TileMask& mask,
                              const hx::ColorFilter& filter) const
{
    const uint32_t color = painting::filtered(mColor, filter);
    painting::forEachMasked(mask, [&](int x, int y) {
        uint32_t& destination = pixels[y * stride + x];
        destination = painting::blended(destination, color);
    });
}

bool SingleColorTile::equals(const MicroTile& other, const TileMask&) const
{
    return other.GetType() == GetType() && static_cast<const SingleColorTile&>(other).mColor == mColor;
}

MicroTile* SingleColorTile::Clone() const
{
    return new SingleColorTile(*this);
}

void SingleColorTile::UpdateHash(hx::Crc16& crc) const
{
    crc.crc16_update(&mColor, sizeof(mColor));
}

void SingleColorTile::serialize(hx::mem::MemoryAtomList& out) const
{
    const auto index = static_cast<unsigned char>(mEntry & 0xff);
    out.push_back(&index, 1);
}

hx::ErrorID SingleColorTile::deserialize(hx::mem::MemoryAtomList& in, const ColorTable& table)
{
    unsigned char index = 0;
    if (in.copy_front(&index, 1) != hx::NoError || index >= kPaletteSize)
        return hx::hx_WrongFormat;
    in.pop_front(1);
    mEntry = index;
    UpdateColorTable(table);
    return hx::NoError;
}

void SingleColorTile::SerializeRow(hx::mem::MemoryAtomList& out, int) const
{
    unsigned char row[kTileSide];
    std::memset(row, static_cast<int>(paletteIndex() & 0xff), sizeof(row));
    out.push_back(row, sizeof(row));
}

void SingleColorTile::UpdateColorTable(const ColorTable& table)
{
    mColor = tableColor(table, paletteIndex());
}

void SingleColorTile::ExchangeColorTable(const ColorTable& mapping, const ColorTable& table)
{
    mEntry = remappedEntry(mapping, mEntry);
    UpdateColorTable(table);
}

int SingleColorTile::ExportColorTable(ColorTable& table) const
{
    const unsigned index = paletteIndex();
    if (index < table.size())
        table[index] = mColor;
    return static_cast<int>(index);
}

void SingleColorTile::setEntry(unsigned paletteIndex, uint32_t color)
{
    mEntry = paletteIndex;
    mColor = color;
}

// ---- PaletteTile<Kind>

template <COLOR_GROUP Kind> void PaletteTile<Kind>::setLocalIndex(int n, unsigned index)
{
    const int bit = n * B;
    const int shift = 32 - B - bit % 32;
    uint32_t& word = mIndexWords[bit / 32];
    word = (word & ~(uint32_t{N - 1} << shift)) | (index << shift);
}

template <COLOR_GROUP Kind>
void PaletteTile<Kind>::CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter&) const
{
    painting::forEachMasked(mask, [&](int x, int y) { pixels[y * stride + x] = pixelColor(y * kTileSide + x); });
}

template <COLOR_GROUP Kind>
void PaletteTile<Kind>::CopyOut(uint32_t* pixels, int stride, const uint32_t* beneath, int beneathStride,
                                const TileMask& mask, const hx::ColorFilter& filter) const
{
    painting::forEachMasked(mask, [&](int x, int y) {
        const unsigned local = localIndex(y * kTileSide + x);
        const bool transparent = mTransparentIndex >= 0 && local == static_cast<unsigned>(mTransparentIndex);
        const uint32_t source = transparent ? beneath[y * beneathStride + x] : mColors[local];
        painting::paint(pixels[y * stride + x], source, filter);
    });
}

template <COLOR_GROUP Kind> bool PaletteTile<Kind>::equals(const MicroTile& other, const TileMask& mask) const
{
    // Palette tiles of different kinds or entry orders may show the same pixels, so the
    // comparison is of the colours the masked pixels show.
    if (!isPaletteBased(other))
        return false;
    const hx::ColorFilter unfiltered;
    uint32_t mine[kTilePixels];
    uint32_t theirs[kTilePixels];
    CopyOut(mine, kTileSide, TileMask::g_allSet, unfiltered);
    other.CopyOut(theirs, kTileSide, TileMask::g_allSet, unfiltered);
    bool same = true;
    painting::forEachMasked(mask, [&](int x, int y) {
        same = same && mine[y * kTileSide + x] == theirs[y * kTileSide + x];
    });
    return same;
}

template <COLOR_GROUP Kind> MicroTile* PaletteTile<Kind>::Clone() const
{
    return new PaletteTile(*this);
}

template <COLOR_GROUP Kind> void PaletteTile<Kind>::UpdateHash(hx::Crc16& crc) const
{
    crc.crc16_update(mIndexWords.data(), sizeof(mIndexWords));
}

template <COLOR_GROUP Kind> void PaletteTile<Kind>::serialize(hx::mem::MemoryAtomList& out) const
{
    // a whole update writes thousands of these, so the index words are unpacked a word at a
    // time through the entries' byte forms
    unsigned char global[N];
    for (int i = 0; i < N; ++i)
        global[i] = static_cast<unsigned char>(mEntries[i] & 0xff);
    unsigned char bytes[kPayloadBytes];
    unsigned char* next = bytes;
    for (const uint32_t word : mIndexWords) {
        for (int shift = 32 - B; shift >= 0; shift -= B)
            *next++ = global[(word >> shift) & (N - 1)];
    }
    out.push_back(bytes, kPayloadBytes);
}

template <COLOR_GROUP Kind>
hx::ErrorID PaletteTile<Kind>::deserialize(hx::mem::MemoryAtomList& in, const ColorTable& table)
{
    unsigned char bytes[kPayloadBytes];
    if (in.copy_front(bytes, kPayloadBytes) != hx::NoError)
        return hx::hx_WrongFormat;

    // Local entries in order of first appearance; the transparent index always takes the
    // last one. A payload that needs more entries than the tile has is refused.
    constexpr int kUnassigned = -1;
    int localOf[256];
    std::fill(std::begin(localOf), std::end(localOf), kUnassigned);
    std::array<uint32_t, N> entries{};
    std::array<uint32_t, kIndexWords> words{};
    int count = 0;
    bool transparent = false;
    for (int n = 0; n < kTilePixels; ++n) {
        const unsigned char v = bytes[n];
        if (v >= kPaletteSize)
            return hx::hx_WrongFormat;
        if (localOf[v] == kUnassigned) {
            if (v == kTransparentIndex) {
                if (count >= N)
                    return hx::hx_WrongFormat;
                transparent = true;
                localOf[v] = N - 1;
            } else {
                if (count >= (transparent ? N - 1 : N))
                    return hx::hx_WrongFormat;
                localOf[v] = count++;
            }
            entries[localOf[v]] = v;
        }
        const int bit = n * B;
        words[bit / 32] |= static_cast<uint32_t>(localOf[v]) << (32 - B - bit % 32);
    }

    in.pop_front(kPayloadBytes);
    mIndexWords = words;
    mEntries = entries;
    mColorCount = count;
    mTransparentIndex = transparent ? N - 1 : -1;
    mPending = false;
    UpdateColorTable(table);
    return hx::NoError;
}

template <COLOR_GROUP Kind> void PaletteTile<Kind>::SerializeRow(hx::mem::MemoryAtomList& out, int row) const
{
    unsigned char bytes[kTileSide];
    for (int x = 0; x < kTileSide; ++x)
        bytes[x] = static_cast<unsigned char>(mEntries[localIndex(row * kTileSide + x)] & 0xff);
    out.push_back(bytes, kTileSide);
}

template <COLOR_GROUP Kind> void PaletteTile<Kind>::UpdateColorTable(const ColorTable& table)
{
    for (int i = 0; i < mColorCount; ++i)
        mColors[i] = tableColor(table, paletteIndex(i));
    if (mTransparentIndex >= 0)
        mColors[mTransparentIndex] = TRANSPARENT_STAMP;
}

template <COLOR_GROUP Kind>
void PaletteTile<Kind>::ExchangeColorTable(const ColorTable& mapping, const ColorTable& table)
{
    for (int i = 0; i < mColorCount; ++i)
        mEntries[i] = remappedEntry(mapping, mEntries[i]);
    UpdateColorTable(table);
}

template <COLOR_GROUP Kind> int PaletteTile<Kind>::ExportColorTable(ColorTable& table) const
{
    int highest = 0;
    for (int i = 0; i < mColorCount; ++i) {
        const unsigned index = paletteIndex(i);
        if (index < table.size())
            table[index] = mColors[i];
        highest = std::max(highest, static_cast<int>(index));
    }
    if (mTransparentIndex >= 0) {
        if (kTransparentIndex < table.size())
            table[kTransparentIndex] = TRANSPARENT_STAMP;
        highest = std::max(highest, static_cast<int>(kTransparentIndex));
    }
    return highest;
}

template class PaletteTile<PALETTE_2>;
template class PaletteTile<PALETTE_4>;
template class PaletteTile<PALETTE_16>;

} // namespace service::bmp_processing
