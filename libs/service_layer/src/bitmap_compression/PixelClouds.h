#pragma once
// Colour clouds: sets of pixels of similar colour with their counts, channel sums and most
// frequent exact colours, kept by SortedPixelClouds in a fixed store ordered by a key that
// interleaves the bits of red, green and blue (a Z-order curve through the colour cube, high
// bits first). The classifier sorts the pixels of one tile into 16 clouds; the adaptive
// palette of a layered bitmap keeps 253 clouds, one per palette index, gathers the palette
// clouds of every palette-based tile and records pass by pass which entries are new and
// which were merged.
//
// Everything here runs on the thread of its owner and takes no lock.

#include "bitmap_compression/PaletteUpdate.h"
#include "graphic/Geometry.h"
#include "graphic/RGBQUAD.h"
#include "smart_ptr/SmartPtr.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace hx {
class Bitmap;
}

namespace service::bmp_processing {

// A count that grows for the life of its owner stops at the largest 32-bit number instead of
// wrapping round.
int32_t addWithoutWrap(int32_t count, int32_t added);

// Entry i holds bit k of i at bit 4k (k = 0 ... 7), every other bit 0.
extern uint32_t gShiftedColorTable[256];
// Fills the table; the service layer's first start calls it.
void InitializeShiftedColorTable();

// The map key of a colour: bit 4k + 2 is bit k of red, 4k + 1 of green, 4k of blue.
inline uint32_t ColorKey(uint32_t color)
{
    return (gShiftedColorTable[(color >> 16) & 0xff] << 2) | (gShiftedColorTable[(color >> 8) & 0xff] << 1) |
           gShiftedColorTable[color & 0xff];
}

// The colour given out for a cloud's colour: the two marks of the tile codec are replaced.
uint32_t GivenOutColor(uint32_t color);

// One palette index's share of the palette tiles: its colour (EMPTY_STAMP while unset) and
// the pixels the tiles hold of it.
struct PixelColorCount {
    uint32_t color;
    uint32_t count;
};

struct ChannelSums {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t alpha = 0;
};

class PixelCloud {
public:
    enum SegmentationProperties : int32_t { UNRATED = -1, TRUE_COLOR_CLOUD = 1, PALETTE_CLOUD = 2, BOTH_CLOUD = 4 };
    // An exact colour with an approximate count; a count of 0 marks a free slot, and free slots
    // are always the last ones.
    struct TopColor {
        int32_t count = 0;
        uint32_t color = 0;
    };
    static constexpr int kTopColors = 4;

    explicit PixelCloud(int32_t index = 0);

    // Starts the cloud with one pixel known under pixel-set number `number`.
    void Reset(const hx::RGBQUAD& color, bool edge, int number);
    void AddPixel(const hx::RGBQUAD& color, int edge);
    // Takes everything of `other` but the index, then starts over as pixel set `number`.
    void CopyFrom(const PixelCloud& other, int number);
    // Adds `other`'s counts and sums; its top colours displace lighter ones of this cloud. The
    // colour, the final colour and the pixel-set numbers stay.
    void Merge(const PixelCloud& other);
    // Takes out n pixels of the final colour.
    void RemovePixels(int n, unsigned color);
    bool AreTwoColorsCovering(int n) const;
    int GetNumberColors() const;

    int32_t firstPixelSet() const { return mPixelSetNumbers.empty() ? -1 : mPixelSetNumbers.front(); }

    int32_t mEdgeCount = 0;
    int32_t mPixelCount = 0;
    // The numbers under which the owner knows this cloud; the first is its answer to callers.
    std::vector<int32_t> mPixelSetNumbers;
    // Set by the palette-based tile that takes the cloud.
    int32_t mLocalIndex = 0;
    // The place in the owner's store; in the adaptive palette the palette index.
    int32_t mIndex = 0;
    // In the adaptive palette: the cloud was in the map when the current pass began.
    bool mExisting = false;
    uint32_t mFinalColor;
    // The colour of the first pixel (low 24 bits): it fixes the key and every distance test.
    uint32_t mColor = 0;
    ChannelSums mSums;
    std::array<TopColor, kTopColors> mTopColors{};
    SegmentationProperties mClass = UNRATED;

private:
    void countTopColor(uint32_t color);
    void addSums(const hx::RGBQUAD& color, int32_t times);
};

class SortedPixelClouds : public hx::smart_ptr::Obj {
public:
    enum STATE : int32_t { PASS_RUNNING = 0, PASS_FINISHED = 1, IDLE = 2, CONSTRUCTED = 3 };
    using CloudMap = std::map<uint32_t, PixelCloud*>;

    static constexpr int kTileClouds = 16;
    static constexpr int kPaletteClouds = 253;
    // Pairs lighter than this merge whenever a pass meets them.
    static constexpr unsigned kPackThreshold = 500;

    // At least two clouds, so that packing always frees one.
    explicit SortedPixelClouds(int capacity);
    ~SortedPixelClouds() override;
    SortedPixelClouds(const SortedPixelClouds&) = delete;
    SortedPixelClouds& operator=(const SortedPixelClouds&) = delete;

    // 0 begins a pass of the adaptive palette, 1 finishes it and fills the update.
    void SetState(STATE state);
    STATE state() const { return mState; }

    // Adds one pixel; answers the pixel-set number of the cloud that took it.
    int InsertPixel(unsigned color, int edge);
    // The cloud with the colour's key, else the nearest of up to three map neighbours when it
    // lies closer than 50; the map's end when none does.
    CloudMap::iterator FindNearestCloud(unsigned color, unsigned key);
    // Adds the pixels of another owner's cloud; answers the pixel-set number that keeps them.
    int InsertPixelSet(const PixelCloud& other);
    // The cloud with that index loses n pixels and is released once it has none.
    void RemovePixels(int index, int n, unsigned color);
    // Merges neighbouring clouds until `requiredMerges` merges were done (at least the pairs
    // lighter than the threshold).
    void PackClouds(unsigned threshold, int requiredMerges);
    void UpdateMostPopularColor(bool pack, int requiredMerges);

    unsigned GetNumberPixels() const;
    // Logs every difference between the store and the table; true when there is none.
    bool ComparePixelCount(const PixelColorCount (&table)[255]) const;
    // Swatches of the clouds' final colours, `perRow` to a row, in key order.
    void Paint(hx::Bitmap& bitmap, int perRow, const hx::Point& swatch) const;
    bool checkConsistency() const { return true; }

    // Puts every cloud back for a new tile.
    void ResetTileClouds();

    int capacity() const { return mCapacity; }
    const CloudMap& clouds() const { return mMap; }
    CloudMap& clouds() { return mMap; }
    const PixelCloud& cloud(int index) const { return mStore[index]; }
    PixelCloud& cloud(int index) { return mStore[index]; }
    // The cloud that keeps pixel set `number`; null for a number not given out in this pass.
    PixelCloud* cloudOfPixelSet(int number) const;
    const PaletteUpdate& update() const { return mUpdate; }
    PaletteUpdate& update() { return mUpdate; }

private:
    using Weight = uint64_t;
    struct Pair;

    PixelCloud* CreateCloud(const hx::RGBQUAD& color, bool edge);
    PixelCloud* CopyCloud(const PixelCloud& other);
    void ReplaceCloud(PixelCloud* old, PixelCloud* keeper);
    void ReleaseCloud(PixelCloud* cloud);
    void MergeInternalClouds(CloudMap::iterator keeper, PixelCloud* other);
    void MergeExternalClouds(CloudMap::iterator keeper, const PixelCloud* other);

    PixelCloud* takeFromPool();
    void giveToPool(PixelCloud* cloud);
    int32_t newPixelSet(PixelCloud* cloud);
    void settleFinalColors();
    void beginPass();
    void finishPass();
    // Merges the pair's lighter cloud into the other; answers the keeper's map position.
    CloudMap::iterator mergePair(const Pair& pair);
    void packWithThreshold(Weight threshold, int requiredMerges);

    int32_t mCapacity;
    std::vector<PixelCloud> mStore;
    std::vector<PixelCloud*> mPool;
    int32_t mUsed = 0;
    CloudMap mMap;
    std::vector<PixelCloud*> mPixelSets;
    int32_t mNextPixelSet = 0;
    uint32_t mLastColor = 0;
    PixelCloud* mLastCloud = nullptr;
    PaletteUpdate mUpdate;
    std::vector<int32_t> mIndexRemap;
    STATE mState = CONSTRUCTED;
};

} // namespace service::bmp_processing
