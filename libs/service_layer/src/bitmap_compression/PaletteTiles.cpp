#include "bitmap_compression/PaletteTiles.h"

#include "bitmap_compression/PixelClouds.h"
#include "bitmap_compression/TilePainting.h"
#include "bitmap_compression/TrueColorTile.h"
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

bool isPaletteCloud(const PixelCloud& cloud)
{
    return cloud.mClass == PixelCloud::PALETTE_CLOUD;
}

// The first palette cloud of a tile's clouds in key order; null for none.
PixelCloud* firstPaletteCloud(const SortedPixelClouds& tileClouds)
{
    for (const auto& entry : tileClouds.clouds()) {
        if (isPaletteCloud(*entry.second))
            return entry.second;
    }
    return nullptr;
}

} // namespace

// ---- PaletteBasedTile

PaletteBasedTile::PaletteBasedTile(const PaletteBasedTile& other)
    : MicroTile(other),
      mTransparentIndex(other.mTransparentIndex),
      mColorCount(other.mColorCount),
      mPending(other.mPending)
{
}

PaletteBasedTile::~PaletteBasedTile() = default;

int PaletteBasedTile::indexOfPixelSet(int32_t number) const
{
    const PixelCloud* cloud = mClouds ? mClouds->cloudOfPixelSet(number) : nullptr;
    return cloud ? cloud->mIndex : -1;
}

void PaletteBasedTile::giveBack(int index, int n, uint32_t color)
{
    if (mClouds && index >= 0 && n > 0)
        mClouds->RemovePixels(index, n, color);
}

uint32_t PaletteBasedTile::givenOutColor(int index) const
{
    if (!mClouds || index < 0 || index >= mClouds->capacity())
        return EMPTY_STAMP;
    return GivenOutColor(mClouds->cloud(index).mColor);
}

unsigned PaletteBasedTile::summarize(PixelColorCount (&table)[255], unsigned index, unsigned c, uint32_t ownColor) const
{
    if (index >= kPaletteSize)
        return 0;
    PixelColorCount& record = table[index];
    if (record.color == EMPTY_STAMP) {
        const bool known = mClouds && index < static_cast<unsigned>(mClouds->capacity());
        record.color = known ? mClouds->cloud(static_cast<int>(index)).mColor : ownColor;
    }
    record.count += c;
    return c;
}

// ---- SingleColorTile

SingleColorTile::~SingleColorTile()
{
    giveBack(mPending ? indexOfPixelSet(mPendingSet) : static_cast<int>(paletteIndex()), kTilePixels, mColor);
}

hx::ErrorID SingleColorTile::CopyIn(TrueColorTile*, const PixelDescriptions&, const SmartPtr<SortedPixelClouds>& shared,
                                    const SortedPixelClouds& tileClouds, unsigned)
{
    PixelCloud* cloud = firstPaletteCloud(tileClouds);
    if (!shared || !cloud)
        return hx::hx_WrongParameter;
    mClouds = shared;
    cloud->mLocalIndex = 0;
    mPendingSet = shared->InsertPixelSet(*cloud);
    mEntry = 0;
    mPending = true;
    return hx::NoError;
}

void SingleColorTile::FinishPaletteIndizes()
{
    if (!mPending)
        return;
    const int index = indexOfPixelSet(mPendingSet);
    mEntry = index < 0 ? 0 : static_cast<uint32_t>(index);
    mColor = givenOutColor(index);
    mPending = false;
}

unsigned SingleColorTile::SummarizePixels(PixelColorCount (&table)[255]) const
{
    return mPending ? 0 : summarize(table, paletteIndex(), kTilePixels, mColor);
}

void SingleColorTile::CopyOut(uint32_t* pixels, int stride, const TileMask& mask, const hx::ColorFilter&) const
{
    painting::forEachMasked(mask, [&](int x, int y) { pixels[y * stride + x] = mColor; });
}

void SingleColorTile::CopyOut(uint32_t* pixels, int stride, const uint32_t*, int, const TileMask& mask,
                              const hx::ColorFilter& filter) const
{
    const uint32_t color = painting::filtered(mColor, filter);
    if (mask.selectsAll() && (color >> 24) == 0) {
        for (int y = 0; y < kTileSide; ++y)
            std::fill_n(pixels + y * stride, kTileSide, color);
        return;
    }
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

template <COLOR_GROUP Kind> PaletteTile<Kind>::~PaletteTile()
{
    for (int i = mColorCount - 1; i >= 0; --i) {
        const int index = mPending ? indexOfPixelSet(mPendingSets[i]) : static_cast<int>(paletteIndex(i));
        giveBack(index, static_cast<int>(pixelCount(i)), mColors[i]);
    }
}

template <COLOR_GROUP Kind>
hx::ErrorID PaletteTile<Kind>::CopyIn(TrueColorTile* trueColor, const PixelDescriptions& descriptions,
                                      const SmartPtr<SortedPixelClouds>& shared, const SortedPixelClouds& tileClouds,
                                      unsigned stamp)
{
    // Everything is checked before the shared clouds learn of the tile: a refused tile adds
    // nothing to them.
    // per cloud of the tile's clouds: its local index, kOther for a cloud of another class,
    // kUnused for one outside the map
    constexpr int kUnused = -1, kOther = -2;
    std::vector<int> localOf(static_cast<size_t>(tileClouds.capacity()), kUnused);
    int palette = 0;
    bool others = false;
    for (const auto& entry : tileClouds.clouds()) {
        if (isPaletteCloud(*entry.second)) {
            localOf[entry.second->mIndex] = palette++;
        } else {
            localOf[entry.second->mIndex] = kOther;
            others = true;
        }
    }
    if (!shared || palette > (others ? N - 1 : N))
        return hx::hx_WrongParameter;
    std::array<const PixelCloud*, kTilePixels> cloudOf{};
    for (int n = 0; n < kTilePixels; ++n) {
        const PixelCloud* cloud = tileClouds.cloudOfPixelSet(descriptions[n / kTileSide][n % kTileSide].cloudNumber);
        if (!cloud || localOf[cloud->mIndex] == kUnused || (localOf[cloud->mIndex] == kOther && !trueColor))
            return hx::hx_WrongParameter;
        cloudOf[n] = cloud;
    }

    mClouds = shared;
    mEntries = {};
    mIndexWords = {};
    mTransparentIndex = others ? N - 1 : -1;
    if (others)
        mEntries[N - 1] = kTransparentIndex;
    for (const auto& entry : tileClouds.clouds()) {
        PixelCloud& cloud = *entry.second;
        if (localOf[cloud.mIndex] < 0)
            continue;
        cloud.mLocalIndex = localOf[cloud.mIndex];
        mPendingSets[cloud.mLocalIndex] = shared->InsertPixelSet(cloud);
    }
    for (int n = 0; n < kTilePixels; ++n) {
        const int known = localOf[cloudOf[n]->mIndex];
        const bool taken = known >= 0;
        const unsigned local = taken ? static_cast<unsigned>(known) : N - 1;
        if (taken && trueColor)
            trueColor->setPixel(n, stamp);
        setLocalIndex(n, local);
        mEntries[local] += 1u << 16;
    }
    mColorCount = palette;
    mPending = true;
    return hx::NoError;
}

template <COLOR_GROUP Kind> void PaletteTile<Kind>::FinishPaletteIndizes()
{
    if (!mPending)
        return;
    for (int i = 0; i < mColorCount; ++i) {
        const int index = indexOfPixelSet(mPendingSets[i]);
        // pixels whose set the clouds no longer know belong to no entry and are not given back
        const uint32_t count = index < 0 ? 0 : (mEntries[i] & 0xffff0000u);
        mEntries[i] = count | static_cast<uint32_t>(std::max(index, 0));
        mColors[i] = givenOutColor(index);
    }
    if (mTransparentIndex >= 0)
        mColors[mTransparentIndex] = TRANSPARENT_STAMP;
    mPending = false;
}

template <COLOR_GROUP Kind> unsigned PaletteTile<Kind>::SummarizePixels(PixelColorCount (&table)[255]) const
{
    if (mPending)
        return 0;
    unsigned sum = 0;
    for (int i = 0; i < mColorCount; ++i)
        sum += summarize(table, paletteIndex(i), pixelCount(i), mColors[i]);
    return sum;
}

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
    if (mask.selectsAll()) {
        for (int y = 0; y < kTileSide; ++y) {
            uint32_t row[kTileSide];
            for (int x = 0; x < kTileSide; ++x)
                row[x] = shownColor(y * kTileSide + x, beneath[y * beneathStride + x]);
            painting::paintRow(pixels + y * stride, row, filter);
        }
        return;
    }
    painting::forEachMasked(mask, [&](int x, int y) {
        painting::paint(pixels[y * stride + x], shownColor(y * kTileSide + x, beneath[y * beneathStride + x]), filter);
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
