#pragma once
// Small colour records of the tile classifier: its memory of large pure colours, and groups
// of tile clouds that it rates together.

#include "bitmap_compression/PixelClouds.h"

#include <cstdint>
#include <map>
#include <vector>

namespace service::bmp_processing {

// The mean colour of n pixels with these sums, each channel by integer division; 0 for no
// pixels.
uint32_t MeanColor(const ChannelSums& sums, int32_t n);

// Weights of the colours the classifier met in large pure areas, kept to a small number.
class MainColor {
public:
    // The classifier keeps up to 8 colours and trims to 4 when a new one comes.
    explicit MainColor(size_t maxSize = 8, size_t trimSize = 4) : mMaxSize(maxSize), mTrimSize(trimSize) {}

    // A known colour gains the weight, up to the largest 32-bit one. A new one first makes room: while the map holds the
    // maximum or more, the lightest colour (the lowest colour among equal weights) goes,
    // until no more than the trim size remain.
    void AddMainColor(unsigned color, int weight);

    const std::map<uint32_t, int32_t>& colors() const { return mColors; }

private:
    std::map<uint32_t, int32_t> mColors;
    size_t mMaxSize;
    size_t mTrimSize;
};

// Tile clouds rated as one: their summed channels and counts and their mean colour.
struct MegaJpegCloud {
    explicit MegaJpegCloud(SortedPixelClouds::CloudMap::const_iterator first);
    // Adds a cloud's sums and counts, appends it and recomputes the mean colour.
    void Join(SortedPixelClouds::CloudMap::const_iterator cloud);

    int32_t mRedSum;
    int32_t mBlueSum;
    int32_t mGreenSum;
    int32_t mAlphaSum;
    int32_t mPixelCount;
    int32_t mEdgeCount;
    uint32_t mMeanColor;
    std::vector<SortedPixelClouds::CloudMap::const_iterator> mClouds;
};

} // namespace service::bmp_processing
