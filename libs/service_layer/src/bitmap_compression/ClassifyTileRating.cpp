// Rating the clouds of one tile: which become palette colours and which stay true colour.
#include "bitmap_compression/ClassifyTile.h"

#include "bitmap_compression/ClassifierColors.h"
#include "graphic/RGBQUAD.h"

#include <algorithm>
#include <optional>

namespace service::bmp_processing {

namespace {

// A pure colour covering half a tile is remembered as a main colour.
constexpr int32_t kMainColorPixels = 128;
// Edge groups gather clouds whose colours lie this close (squared) to the group's mean.
constexpr uint32_t kEdgeGroupDistance = 3124;
// Fewer true-colour pixels than a quarter of the tile are not worth a true-colour tile.
constexpr int32_t kLeastTrueColorPixels = 64;

int32_t ratingTopTwo(const PixelCloud& cloud)
{
    int32_t counts[PixelCloud::kTopColors];
    for (int i = 0; i < PixelCloud::kTopColors; ++i)
        counts[i] = cloud.mTopColors[i].count;
    std::partial_sort(counts, counts + 2, counts + PixelCloud::kTopColors, std::greater<>());
    return counts[0] + counts[1];
}

bool ratingIsMainColor(const MainColor& mainColors, uint32_t color)
{
    return mainColors.colors().count(color) != 0;
}

} // namespace

void ClassifyTile::RateClouds()
{
    std::optional<MegaJpegCloud> smooth;
    std::vector<MegaJpegCloud> edgeGroups;
    auto& clouds = mTileClouds->clouds();
    for (auto it = clouds.begin(); it != clouds.end(); ++it) {
        PixelCloud& cloud = *it->second;
        const int32_t n = cloud.mPixelCount;
        const int32_t e = cloud.mEdgeCount;
        if (cloud.GetNumberColors() == 1 && n >= kMainColorPixels)
            mMainColors->AddMainColor(cloud.mColor, n);
        if (ratingTopTwo(cloud) > (n - e) * 82 / 128 && ratingIsMainColor(*mMainColors, cloud.mColor)) {
            cloud.mClass = PixelCloud::PALETTE_CLOUD;
            ++mPaletteClouds;
            continue;
        }
        cloud.mClass = PixelCloud::UNRATED;
        // Fewer than one edge pixel in 16: a smooth area, best kept as true colour.
        if (e * 16 < n) {
            if (smooth)
                smooth->Join(it);
            else
                smooth.emplace(it);
            continue;
        }
        auto group = std::find_if(edgeGroups.begin(), edgeGroups.end(), [&](const MegaJpegCloud& g) {
            return hx::RGBQUAD::RgbSquareDistance(g.mMeanColor, cloud.mColor) <= kEdgeGroupDistance;
        });
        if (group != edgeGroups.end())
            group->Join(it);
        else
            edgeGroups.emplace_back(it);
    }

    // The largest edge group stays true colour (text anti-aliasing, icons); the other, smaller
    // groups of busy pixels are few enough colours for the palette.
    const MegaJpegCloud* mainGroup = nullptr;
    int64_t mainWeight = -1;
    for (const MegaJpegCloud& group : edgeGroups) {
        const int64_t weight = int64_t{group.mPixelCount} * static_cast<int64_t>(group.mClouds.size());
        if (weight > mainWeight) {
            mainWeight = weight;
            mainGroup = &group;
        }
    }
    auto rateGroup = [this](const MegaJpegCloud& group, PixelCloud::SegmentationProperties rating) {
        for (const auto& member : group.mClouds)
            member->second->mClass = rating;
        (rating == PixelCloud::TRUE_COLOR_CLOUD ? mTrueColorClouds : mPaletteClouds) +=
            static_cast<int32_t>(group.mClouds.size());
    };
    for (const MegaJpegCloud& group : edgeGroups)
        rateGroup(group, &group == mainGroup ? PixelCloud::TRUE_COLOR_CLOUD : PixelCloud::PALETTE_CLOUD);
    if (smooth)
        rateGroup(*smooth, PixelCloud::TRUE_COLOR_CLOUD);

    const int32_t trueColorPixels = (mainGroup ? mainGroup->mPixelCount : 0) + (smooth ? smooth->mPixelCount : 0);
    if (mTrueColorClouds != 0 && trueColorPixels < kLeastTrueColorPixels) {
        for (auto& entry : clouds)
            entry.second->mClass = PixelCloud::PALETTE_CLOUD;
        mPaletteClouds += mTrueColorClouds;
        mTrueColorClouds = 0;
    }
}

uint32_t ClassifyTile::trueColorMean() const
{
    int64_t red = 0, green = 0, blue = 0, pixels = 0;
    for (const auto& entry : mTileClouds->clouds()) {
        const PixelCloud& cloud = *entry.second;
        if (cloud.mClass != PixelCloud::TRUE_COLOR_CLOUD && cloud.mClass != PixelCloud::BOTH_CLOUD)
            continue;
        red += cloud.mSums.red;
        green += cloud.mSums.green;
        blue += cloud.mSums.blue;
        pixels += cloud.mPixelCount;
    }
    if (pixels == 0)
        return hx::RGBQUAD::BLACK_C;
    return static_cast<uint32_t>((red / pixels) << 16 | (green / pixels) << 8 | (blue / pixels));
}

} // namespace service::bmp_processing
