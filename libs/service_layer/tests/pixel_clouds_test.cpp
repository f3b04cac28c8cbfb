// Colour clouds of the classifier and the adaptive palette: keys, the way pixels find their
// cloud, packing when the store is full, the palette's pass bookkeeping, and the small colour
// records and the tile mask.
#include "ServiceLayerLifetime.h"
#include "bitmap_compression/ClassifierColors.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PixelClouds.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using service::bmp_processing::ColorKey;
using service::bmp_processing::gShiftedColorTable;
using service::bmp_processing::MainColor;
using service::bmp_processing::MegaJpegCloud;
using service::bmp_processing::PaletteUpdate;
using service::bmp_processing::PixelCloud;
using service::bmp_processing::SortedPixelClouds;

namespace {

class PixelClouds : public ::testing::Test {
protected:
    void SetUp() override { service::bmp_processing::InitializeShiftedColorTable(); }
};

// A cloud of another owner, as a tile hands it to the adaptive palette.
PixelCloud cloudOf(uint32_t color, int32_t pixels)
{
    PixelCloud cloud;
    cloud.Reset(color, false, 0);
    cloud.mPixelCount = pixels;
    cloud.mTopColors[0].count = pixels;
    return cloud;
}

bool holdsColor(const SortedPixelClouds& clouds, uint32_t color)
{
    const auto& map = clouds.clouds();
    return std::any_of(map.begin(), map.end(), [color](const auto& e) { return e.second->mColor == color; });
}

const PixelCloud& cloudOfColor(const SortedPixelClouds& clouds, uint32_t color)
{
    return *clouds.clouds().at(ColorKey(color));
}

} // namespace

TEST_F(PixelClouds, TheServiceLayerStartFillsTheKeyTable)
{
    std::memset(gShiftedColorTable, 0, sizeof(gShiftedColorTable));
    ASSERT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_EQ(gShiftedColorTable[0xff], 0x11111111u);
    EXPECT_EQ(gShiftedColorTable[0x80], 0x10000000u);
    EXPECT_EQ(gShiftedColorTable[0x05], 0x00000101u);
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);

    EXPECT_EQ(ColorKey(0xffffff), 0x77777777u);
    EXPECT_EQ(ColorKey(0x808080), 0x70000000u);
    // red weighs most in a key, then green, then blue; the top byte plays no part
    EXPECT_EQ(ColorKey(0x010000), 4u);
    EXPECT_EQ(ColorKey(0x000100), 2u);
    EXPECT_EQ(ColorKey(0xff000001), 1u);
}

TEST_F(PixelClouds, ATileOfOneColourIsOneCloud)
{
    SortedPixelClouds clouds(SortedPixelClouds::kTileClouds);
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(clouds.InsertPixel(0x00336699, n < 10 ? 1 : 0), 0) << "pixel " << n;

    ASSERT_EQ(clouds.clouds().size(), 1u);
    const PixelCloud& cloud = *clouds.clouds().begin()->second;
    EXPECT_EQ(cloud.mPixelCount, 256);
    EXPECT_EQ(cloud.mEdgeCount, 10);
    EXPECT_EQ(cloud.GetNumberColors(), 1);
    EXPECT_EQ(cloud.mTopColors[0].count, 256);
    EXPECT_EQ(cloud.mTopColors[0].color, 0x336699u);
    EXPECT_EQ(clouds.GetNumberPixels(), 256u);

    const MegaJpegCloud group(clouds.clouds().cbegin());
    EXPECT_EQ(group.mPixelCount, 256);
    EXPECT_EQ(group.mMeanColor, 0x00336699u);
    EXPECT_EQ(group.mClouds.size(), 1u);

    // a new tile starts from an empty store
    clouds.ResetTileClouds();
    EXPECT_TRUE(clouds.clouds().empty());
    EXPECT_EQ(clouds.InsertPixel(0x00ffffff, 0), 0);
}

TEST_F(PixelClouds, APixelJoinsACloudCloserThanFifty)
{
    // squared distances: 0x404047 is 49 from 0x404040, 0x404147 is 50
    constexpr uint32_t kBase = 0x404040;
    constexpr uint32_t kFar = 0xc0c0c0;
    struct Case {
        const char* name;
        bool farCloudLast; // the base cloud is then found through the map, not as last cloud
        uint32_t pixel;
        bool joinsBase;
    };
    const Case cases[] = {
        {"49 from the last cloud", false, 0x404047, true},
        {"50 from the last cloud", false, 0x404147, false},
        {"49 from a map cloud", true, 0x404047, true},
        {"50 from a map cloud", true, 0x404147, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortedPixelClouds clouds(SortedPixelClouds::kTileClouds);
        ASSERT_EQ(clouds.InsertPixel(kBase, 0), 0);
        if (c.farCloudLast) {
            ASSERT_EQ(clouds.InsertPixel(kFar, 0), 1);
        }
        const size_t before = clouds.clouds().size();
        const int set = clouds.InsertPixel(c.pixel, 0);
        EXPECT_EQ(set == 0, c.joinsBase);
        EXPECT_EQ(clouds.clouds().size(), before + (c.joinsBase ? 0 : 1));
        EXPECT_EQ(cloudOfColor(clouds, kBase).mPixelCount, c.joinsBase ? 2 : 1);
    }
}

TEST_F(PixelClouds, ASeventeenthColourMergesTheLightestPairFirst)
{
    // sixteen greys 16 apart (squared distance 768 between neighbours), 10 pixels each but
    // 0x505050 with one: its pairs are the lightest, and the first of them is kept
    SortedPixelClouds clouds(SortedPixelClouds::kTileClouds);
    for (uint32_t level = 0; level < 256; level += 16) {
        const uint32_t grey = level * 0x010101;
        for (int n = 0; n < (grey == 0x505050 ? 1 : 10); ++n)
            clouds.InsertPixel(grey, 0);
    }
    ASSERT_EQ(clouds.clouds().size(), 16u);

    const int set = clouds.InsertPixel(0xff0000, 0);
    EXPECT_EQ(clouds.clouds().size(), 16u);
    EXPECT_FALSE(holdsColor(clouds, 0x505050));
    EXPECT_EQ(cloudOfColor(clouds, 0x404040).mPixelCount, 11);
    EXPECT_EQ(cloudOfColor(clouds, 0x404040).mPixelSetNumbers, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(clouds.cloudOfPixelSet(5), &cloudOfColor(clouds, 0x404040));
    EXPECT_EQ(set, 16);
    EXPECT_EQ(clouds.cloudOfPixelSet(16), &cloudOfColor(clouds, 0xff0000));
    EXPECT_EQ(clouds.GetNumberPixels(), 15u * 10 + 1 + 1);
}

TEST_F(PixelClouds, PairWeightsOfMillionsOfPixelsChooseTheExactLightestPair)
{
    // black and white, 1012783 pixels each, 195075 apart: 197568640725 in full, 148109 when
    // cut to 32 bits. The exact lightest pair is black with 100 pixels of red (6502500).
    SortedPixelClouds clouds(SortedPixelClouds::kTileClouds);
    clouds.InsertPixelSet(cloudOf(0x000000, 1012783));
    clouds.InsertPixelSet(cloudOf(0xff0000, 100));
    clouds.InsertPixelSet(cloudOf(0xffffff, 1012783));

    clouds.PackClouds(SortedPixelClouds::kPackThreshold, 1);
    EXPECT_EQ(clouds.clouds().size(), 2u);
    EXPECT_FALSE(holdsColor(clouds, 0xff0000));
    EXPECT_EQ(cloudOfColor(clouds, 0x000000).mPixelCount, 1012883);
    EXPECT_EQ(cloudOfColor(clouds, 0xffffff).mPixelCount, 1012783);
}

TEST_F(PixelClouds, TopColoursKeepTheHeaviestExactColours)
{
    const auto counts = [](const PixelCloud& cloud) {
        std::vector<std::pair<int32_t, uint32_t>> held;
        for (const auto& topColor : cloud.mTopColors)
            held.emplace_back(topColor.count, topColor.color);
        return held;
    };
    PixelCloud cloud;
    cloud.Reset(0x10, false, 0);
    cloud.mTopColors = {{{5, 0x10}, {3, 0x11}, {3, 0x12}, {9, 0x13}}};

    // a fifth colour takes the first of the lightest slots
    cloud.AddPixel(0x14, 0);
    EXPECT_EQ(counts(cloud), (decltype(counts(cloud)){{5, 0x10}, {1, 0x14}, {3, 0x12}, {9, 0x13}}));
    cloud.AddPixel(0x14, 0);
    EXPECT_EQ(cloud.mTopColors[1].count, 2);

    // merged colours displace the lightest slot below their count, a free slot first; a colour
    // lighter than every slot is dropped
    PixelCloud other;
    other.Reset(0x20, false, 0);
    other.mTopColors = {{{4, 0x20}, {1, 0x21}, {0, 0}, {0, 0}}};
    cloud.Merge(other);
    EXPECT_EQ(counts(cloud), (decltype(counts(cloud)){{5, 0x10}, {4, 0x20}, {3, 0x12}, {9, 0x13}}));

    PixelCloud sparse;
    sparse.Reset(0x30, false, 0);
    sparse.Merge(other);
    EXPECT_EQ(counts(sparse), (decltype(counts(sparse)){{1, 0x30}, {4, 0x20}, {1, 0x21}, {0, 0}}));
    EXPECT_EQ(sparse.GetNumberColors(), 3);
    EXPECT_TRUE(sparse.AreTwoColorsCovering(4));
    EXPECT_FALSE(sparse.AreTwoColorsCovering(5));
}

TEST_F(PixelClouds, SwatchesShowTheGivenOutColoursInKeyOrder)
{
    SortedPixelClouds clouds(4);
    clouds.InsertPixelSet(cloudOf(0xffffff, 3));
    clouds.InsertPixelSet(cloudOf(service::bmp_processing::TRANSPARENT_STAMP, 3));
    clouds.InsertPixelSet(cloudOf(0x000080, 3));
    clouds.UpdateMostPopularColor(false, 0);

    // four swatches of 2 x 1, three to a row: two rows cleared, three swatches painted
    hx::Bitmap bitmap(8, 3, false, 0x00777777);
    clouds.Paint(bitmap, 3, hx::Point(2, 1));
    const std::vector<uint32_t> expected{
        0x000080, 0x000080, service::bmp_processing::STAMP_REPLACEMENT, service::bmp_processing::STAMP_REPLACEMENT,
        0xffffff, 0xffffff, 0x777777, 0x777777,
        0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x777777, 0x777777,
        0x777777, 0x777777, 0x777777, 0x777777, 0x777777, 0x777777, 0x777777, 0x777777,
    };
    EXPECT_EQ(std::vector<uint32_t>(bitmap.pixels(), bitmap.pixels() + 24), expected);
}

TEST(MainColors, ANewColourTrimsToTheHeaviestFour)
{
    MainColor main;
    const int weights[] = {5, 1, 2, 2, 9, 2, 2, 6};
    for (uint32_t color = 1; color <= 8; ++color)
        main.AddMainColor(color, weights[color - 1]);
    main.AddMainColor(5, 1); // a known colour only gains
    ASSERT_EQ(main.colors().size(), 8u);

    main.AddMainColor(0x100, 3);
    // colour 2 and the first three of weight 2 go; the last of weight 2 stays
    const std::map<uint32_t, int32_t> expected{{1, 5}, {5, 10}, {7, 2}, {8, 6}, {0x100, 3}};
    EXPECT_EQ(main.colors(), expected);
}

// The adaptive palette's clouds live as long as the window's content and take the edge
// pixels of every tile merged into them, which no release gives back: the count stops at the
// largest 32-bit number.
TEST(PixelCloudMerge, AnEdgeCountOfALongLifeStopsAtTheLargestNumber)
{
    PixelCloud palette = cloudOf(0x102030, 1000);
    palette.mEdgeCount = std::numeric_limits<int32_t>::max() - 100;
    PixelCloud tile = cloudOf(0x102030, 256);
    tile.mEdgeCount = 256;
    palette.Merge(tile);
    EXPECT_EQ(palette.mEdgeCount, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(palette.mPixelCount, 1256);
}

// A window's background gains 256 for every pure tile of every frame, for the classifier's
// whole life: its weight stops at the largest one instead of turning negative, so it stays
// the heaviest colour and survives the trims.
TEST(MainColors, AColourOfALongLifeKeepsTheLargestWeight)
{
    MainColor main;
    main.AddMainColor(0xffffff, std::numeric_limits<int32_t>::max() - 100);
    main.AddMainColor(0xffffff, 256);
    EXPECT_EQ(main.colors().at(0xffffff), std::numeric_limits<int32_t>::max());

    for (uint32_t color = 1; color <= 7; ++color)
        main.AddMainColor(color, 1000);
    main.AddMainColor(0x100, 3);
    EXPECT_EQ(main.colors().count(0xffffff), 1u);
}

namespace {

// Nine far-apart palette entries 0 ... 8 of 1000 pixels each; entry 7 lies 36 from entry 2.
constexpr uint32_t kPaletteColors[9] = {0x000000, 0x0000ff, 0x102030, 0x00ff00, 0xff0000,
                                        0xffff00, 0xff00ff, 0x102036, 0xffffff};

void fillPalette(SortedPixelClouds& palette)
{
    palette.SetState(SortedPixelClouds::PASS_RUNNING);
    for (const uint32_t color : kPaletteColors)
        palette.InsertPixelSet(cloudOf(color, 1000));
    palette.SetState(SortedPixelClouds::PASS_FINISHED);
}

} // namespace

TEST_F(PixelClouds, APalettePassReportsNewAndMergedEntries)
{
    SortedPixelClouds palette(SortedPixelClouds::kPaletteClouds);
    fillPalette(palette);
    ASSERT_EQ(palette.clouds().size(), 9u);
    EXPECT_EQ(palette.update().mTileColors.size(), 9u);
    EXPECT_EQ(palette.update().mTileColors.at(7), 0x102036u);
    EXPECT_TRUE(palette.update().mMoves.empty());

    // entry 7 shrinks to one pixel, so its pair with entry 2 weighs 36; a new colour comes
    palette.SetState(SortedPixelClouds::PASS_RUNNING);
    palette.RemovePixels(7, 999, 0x102036);
    const int set = palette.InsertPixelSet(cloudOf(0x00a0b0c0, 50));
    EXPECT_EQ(palette.cloudOfPixelSet(set)->mIndex, 9);
    palette.SetState(SortedPixelClouds::PASS_FINISHED);

    EXPECT_EQ(palette.update().mMoves, (std::vector<PaletteUpdate::Move>{{7, 2}}));
    EXPECT_EQ(palette.update().mTileColors, (PaletteUpdate::ColorMap{{9, 0x00a0b0c0}}));
    EXPECT_EQ(palette.cloud(2).mPixelCount, 1001);
    EXPECT_FALSE(holdsColor(palette, 0x102036));
}

TEST_F(PixelClouds, APaletteEntryWithoutPixelsFreesItsIndex)
{
    SortedPixelClouds palette(SortedPixelClouds::kPaletteClouds);
    fillPalette(palette);

    palette.SetState(SortedPixelClouds::PASS_RUNNING);
    palette.RemovePixels(4, 600, 0xff0000);
    EXPECT_TRUE(holdsColor(palette, 0xff0000));
    palette.RemovePixels(4, 400, 0xff0000);
    EXPECT_FALSE(holdsColor(palette, 0xff0000));
    // taking pixels from a freed entry again, or from an index beyond the palette, changes
    // nothing: the index is handed out once only
    palette.RemovePixels(4, 10, 0xff0000);
    palette.RemovePixels(253, 10, 0xff0000);

    const int first = palette.InsertPixelSet(cloudOf(0x808000, 20));
    const int second = palette.InsertPixelSet(cloudOf(0x008080, 20));
    EXPECT_EQ(palette.cloudOfPixelSet(first)->mIndex, 4);
    EXPECT_EQ(palette.cloudOfPixelSet(second)->mIndex, 9);
    EXPECT_EQ(palette.clouds().size(), 10u);
}

TEST(PixelMasks, AddMaskSelectsTheRegionInsideTheTile)
{
    using Mask = service::PixelMask<16, 16>;
    struct Case {
        const char* name;
        std::vector<hx::Rect> rects;
        int area;
        std::vector<std::pair<int, int>> inside, outside;
    };
    const Case cases[] = {
        {"clipped rectangle", {{4, 4, 20, 16}}, 144, {{4, 4}, {15, 15}}, {{3, 4}, {4, 3}, {0, 0}}},
        {"whole tile", {{0, 0, 16, 16}}, 256, {{0, 0}, {15, 15}}, {}},
        {"one rectangle of a tile's area elsewhere", {{32, 32, 48, 48}}, 256, {{0, 0}, {15, 15}}, {}},
        {"two rectangles", {{0, 0, 2, 2}, {10, 10, 12, 12}}, 8, {{1, 1}, {11, 11}}, {{2, 2}, {9, 10}}},
        {"outside", {{20, 20, 30, 30}}, 0, {}, {{0, 0}, {15, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hx::Region region;
        for (const hx::Rect& rect : c.rects)
            region.AddRect(rect);
        Mask mask = Mask::filled();
        EXPECT_EQ(mask.AddMask(region), c.area);
        EXPECT_EQ(mask.count(), c.area);
        for (const auto& [x, y] : c.inside)
            EXPECT_TRUE(mask.test(x, y)) << x << "," << y;
        for (const auto& [x, y] : c.outside)
            EXPECT_FALSE(mask.test(x, y)) << x << "," << y;
    }
}
