#include "bitmap_compression/ClassifierColors.h"

#include <algorithm>

namespace service::bmp_processing {

uint32_t MeanColor(const ChannelSums& sums, int32_t n)
{
    if (n <= 0)
        return 0;
    const auto mean = [n](int32_t sum) { return static_cast<uint32_t>(sum / n); };
    return (mean(sums.alpha) << 24) | (mean(sums.red) & 0xff) << 16 | (mean(sums.green) & 0xff) << 8 |
           (mean(sums.blue) & 0xff);
}

void MainColor::AddMainColor(unsigned color, int weight)
{
    const auto known = mColors.find(color);
    if (known != mColors.end()) {
        // The weights grow for the classifier's whole life: a window's background gains for
        // every pure tile of every frame, and its weight stops at the largest one.
        known->second = addWithoutWrap(known->second, weight);
        return;
    }
    if (mColors.size() >= mMaxSize) {
        while (mColors.size() > mTrimSize) {
            // min_element keeps the first of equal weights, which is the lowest colour
            const auto lightest = std::min_element(mColors.begin(), mColors.end(),
                                                   [](const auto& a, const auto& b) { return a.second < b.second; });
            mColors.erase(lightest);
        }
    }
    mColors.emplace(color, weight);
}

MegaJpegCloud::MegaJpegCloud(SortedPixelClouds::CloudMap::const_iterator first)
    : mRedSum(first->second->mSums.red),
      mBlueSum(first->second->mSums.blue),
      mGreenSum(first->second->mSums.green),
      mAlphaSum(first->second->mSums.alpha),
      mPixelCount(first->second->mPixelCount),
      mEdgeCount(first->second->mEdgeCount),
      mMeanColor(MeanColor(first->second->mSums, first->second->mPixelCount)),
      mClouds{first}
{
}

void MegaJpegCloud::Join(SortedPixelClouds::CloudMap::const_iterator cloud)
{
    const PixelCloud& joined = *cloud->second;
    mRedSum += joined.mSums.red;
    mGreenSum += joined.mSums.green;
    mBlueSum += joined.mSums.blue;
    mAlphaSum += joined.mSums.alpha;
    mPixelCount += joined.mPixelCount;
    mEdgeCount += joined.mEdgeCount;
    mClouds.push_back(cloud);
    mMeanColor = MeanColor(ChannelSums{mRedSum, mGreenSum, mBlueSum, mAlphaSum}, mPixelCount);
}

} // namespace service::bmp_processing
