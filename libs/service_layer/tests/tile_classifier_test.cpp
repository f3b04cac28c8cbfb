// The tile classifier: edge sums, the rating of colour clouds into palette and true-colour
// clouds, the tiles built from one tile of pixels, classifying drawn regions with the skip of
// unchanged tiles, partial tiles and statistics, the entry through the reference map, and the
// profile records.
#include "bitmap_compression/ClassifyTile.h"

#include "bitmap_compression/ClassifierColors.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/RefBitmap.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace service::bmp_processing {

using app_sharing::RefBitmap;

namespace {

using ClassifyPixels = std::array<uint32_t, kTilePixels>;
using ClassifyPainter = std::function<uint32_t(int x, int y)>;

constexpr uint32_t kClassifyWhite = 0xffffff;
constexpr uint32_t kClassifyGrey = 0x646464;

ClassifyPixels classifyTile(const ClassifyPainter& paint)
{
    ClassifyPixels pixels{};
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x)
            pixels[y * kTileSide + x] = paint(x, y);
    return pixels;
}

// A smooth gradient: neighbours differ by a few steps, far from any edge.
uint32_t classifyGradient(int x, int y)
{
    return static_cast<uint32_t>((100 + 4 * x) << 16 | (60 + 4 * y) << 8 | 30);
}

// Grey main colour above row `split`, a gentle red gradient below.
uint32_t classifyGreyOverGradient(int x, int y, int split)
{
    return y < split ? kClassifyGrey : static_cast<uint32_t>((190 + x) << 16 | (100 + y - split) << 8 | 100);
}

// Five one-pixel black strokes of 8 pixels on white: 40 black pixels, each an edge pixel.
uint32_t classifyText(int x, int y)
{
    return x % 3 == 2 && x < 15 && y >= 4 && y < 12 ? 0u : kClassifyWhite;
}

SmartPtr<hx::Bitmap> classifyPicture(int width, int height, const ClassifyPainter& paint)
{
    SmartPtr<hx::Bitmap> picture(new hx::Bitmap(width, height, false, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture->pixels()[y * width + x] = paint(x, y);
    return picture;
}

// The colours a palette-based tile shows, in pixel order (the transparent stamp where the
// tile lets the true-colour tile show).
ClassifyPixels classifyShown(const MicroTile& tile)
{
    ClassifyPixels shown{};
    tile.CopyOut(shown.data(), kTileSide, TileMask::g_allSet, hx::ColorFilter());
    return shown;
}

class TileClassifier : public ::testing::Test {
protected:
    void SetUp() override { InitializeShiftedColorTable(); }

    ClassifyTile::Result classify(const ClassifyPixels& pixels, const hx::Point& at = hx::Point())
    {
        SmartPtr<SortedPixelClouds> palette = target.GetAdaptivePalette();
        return classifier.Classify(pixels.data(), kTileSide, target, at, palette);
    }

    ClassifyTile classifier;
    LayeredBitmapEx target{hx::Point(4, 4)};
};

} // namespace

TEST_F(TileClassifier, EdgeSumsCoverSevenNeighboursAndAnEdgeLiesAbove25000)
{
    // Black with one pixel at (1, 0) at squared distance 25000 (150² + 50²) or 25001.
    struct Case {
        uint32_t odd;
        uint8_t flagOfNeighbours;
    };
    for (const Case& c : {Case{0x963200, 0}, Case{0x963201, 1}}) {
        SCOPED_TRACE(c.odd);
        const ClassifyPixels pixels = classifyTile([&](int x, int y) { return x == 1 && y == 0 ? c.odd : 0u; });
        classifier.Reset();
        classifier.copyIn(pixels.data(), kTileSide);
        classifier.estimatePixelProperties();
        classifier.assignPixelsToColorClouds();
        const auto& d = classifier.pixels();
        const int32_t distance = static_cast<int32_t>(hx::RGBQUAD::RgbSquareDistance(c.odd, 0));
        // [y][x]: left (0, 0), right (2, 0), down-left (0, 1) ... each meets the odd pixel once
        EXPECT_EQ(d[0][0].edgeSum, distance);
        EXPECT_EQ(d[0][2].edgeSum, distance);
        EXPECT_EQ(d[1][1].edgeSum, distance);
        EXPECT_EQ(d[1][2].edgeSum, distance);
        EXPECT_EQ(d[1][0].edgeSum, 0) << "the up-right neighbour does not count";
        EXPECT_EQ(d[0][1].edgeSum, 5 * distance);
        for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{{0, 0}, {2, 0}, {1, 1}, {2, 1}})
            EXPECT_EQ(d[y][x].edgeFlag, c.flagOfNeighbours) << x << ", " << y;
        EXPECT_EQ(d[0][1].edgeFlag, 1);
        EXPECT_EQ(d[1][0].edgeFlag, 0);
        EXPECT_NE(d[0][1].cloudNumber, d[0][0].cloudNumber) << "a far colour has a cloud of its own";
        EXPECT_EQ(d[15][15].cloudNumber, d[0][0].cloudNumber);
    }
}

TEST_F(TileClassifier, RatingByEdgeShareMainColoursAndTheQuarterTileLimit)
{
    // Clouds fed straight in: (colour, pixels, edge pixels) in order of insertion.
    struct Cloud {
        uint32_t color;
        int pixels;
        int edges;
    };
    struct Case {
        const char* name;
        std::vector<Cloud> clouds;
        // the class of the cloud of the first colour
        PixelCloud::SegmentationProperties first;
        int32_t trueColorClouds;
        int32_t paletteClouds;
    };
    // Two near colours make one busy cloud of two colours: never a main colour.
    const Cloud busyA{0x204080, 78, 78};
    const Cloud busyB{0x204081, 78, 78};
    const std::vector<Case> cases = {
        {"6 edge pixels of 100 are smooth", {{0xe0c000, 100, 6}, busyA, busyB}, PixelCloud::TRUE_COLOR_CLOUD, 2, 0},
        {"7 edge pixels of 100 form a lesser edge group", {{0xe0c000, 100, 7}, busyA, busyB},
         PixelCloud::PALETTE_CLOUD, 1, 1},
        {"64 smooth pixels keep their true colour", {{kClassifyGrey, 192, 0}, {0xc06464, 32, 0}, {0xc0a064, 32, 0}},
         PixelCloud::PALETTE_CLOUD, 2, 1},
        {"63 smooth pixels go to the palette", {{kClassifyGrey, 193, 0}, {0xc06464, 32, 0}, {0xc0a064, 31, 0}},
         PixelCloud::PALETTE_CLOUD, 0, 3},
        {"a pure colour of 127 pixels is no main colour", {{kClassifyGrey, 127, 0}, {0xc06464, 129, 0}},
         PixelCloud::TRUE_COLOR_CLOUD, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClassifyTile fresh;
        fresh.Reset();
        SortedPixelClouds& clouds = fresh.tileClouds();
        for (const Cloud& cloud : c.clouds)
            for (int n = 0; n < cloud.pixels; ++n)
                clouds.InsertPixel(cloud.color, n < cloud.edges ? 1 : 0);
        fresh.RateClouds();
        const auto first = clouds.FindNearestCloud(c.clouds.front().color, ColorKey(c.clouds.front().color));
        ASSERT_NE(first, clouds.clouds().end());
        EXPECT_EQ(first->second->mClass, c.first);
        EXPECT_EQ(fresh.trueColorCloudCount(), c.trueColorClouds);
        EXPECT_EQ(fresh.paletteCloudCount(), c.paletteClouds);
    }
}

TEST_F(TileClassifier, OneColourTileBecomesAMainColourAndASingleColourTileAtOnce)
{
    EXPECT_EQ(classify(classifyTile([](int, int) { return 0x336699u; })), PixelCloud::PALETTE_CLOUD);
    EXPECT_EQ(classifier.mainColors().colors().at(0x336699), 256);
    const MicroTile* tile = target.GetTile(hx::Point(), LAYER_PALETTE);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetType(), SINGLE_COLOR);
    EXPECT_EQ(target.GetTile(hx::Point(), LAYER_TRUECOLOR), nullptr);
}

TEST_F(TileClassifier, TilesBuiltFromPixels)
{
    struct Case {
        const char* name;
        ClassifyPainter paint;
        ClassifyTile::Result result;
        // the palette-based kind, or REFERENCE for none
        COLOR_GROUP paletteKind;
    };
    const std::vector<Case> cases = {
        {"black text with 40 edge pixels on white", classifyText, PixelCloud::PALETTE_CLOUD, PALETTE_2},
        {"a photograph", classifyGradient, PixelCloud::TRUE_COLOR_CLOUD, REFERENCE},
        {"a main colour over 64 gradient pixels", [](int x, int y) { return classifyGreyOverGradient(x, y, 12); },
         PixelCloud::BOTH_CLOUD, PALETTE_2},
        {"a main colour over 63 gradient pixels",
         [](int x, int y) { return x == 15 && y == 15 ? kClassifyGrey : classifyGreyOverGradient(x, y, 12); },
         PixelCloud::PALETTE_CLOUD, PALETTE_4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayeredBitmapEx bitmap(hx::Point(1, 1));
        ClassifyTile fresh;
        SmartPtr<SortedPixelClouds> palette = bitmap.GetAdaptivePalette();
        const ClassifyPixels pixels = classifyTile(c.paint);
        EXPECT_EQ(fresh.Classify(pixels.data(), kTileSide, bitmap, hx::Point(), palette), c.result);
        const MicroTile* paletteTile = bitmap.GetTile(hx::Point(), LAYER_PALETTE);
        const MicroTile* trueColor = bitmap.GetTile(hx::Point(), LAYER_TRUECOLOR);
        EXPECT_EQ(paletteTile ? paletteTile->GetType() : REFERENCE, c.paletteKind);
        EXPECT_EQ(trueColor != nullptr, c.result != PixelCloud::PALETTE_CLOUD);
    }
}

TEST_F(TileClassifier, MainColourOverAGradientMakesBothTilesStampedWithTheGradientsMean)
{
    // 150 grey pixels (rows 0-8 and six of row 9) and 106 pixels of a smooth gradient.
    auto paint = [](int x, int y) {
        const bool grey = y < 9 || (y == 9 && x < 6);
        return grey ? kClassifyGrey : static_cast<uint32_t>((190 + x) << 16 | (100 + y) << 8 | 100);
    };
    const ClassifyPixels pixels = classifyTile(paint);
    uint64_t sums[3] = {};
    for (uint32_t pixel : pixels)
        if (pixel != kClassifyGrey)
            for (int c = 0; c < 3; ++c)
                sums[c] += (pixel >> (16 - 8 * c)) & 0xff;
    const uint32_t mean = static_cast<uint32_t>(sums[0] / 106 << 16 | sums[1] / 106 << 8 | sums[2] / 106);

    ASSERT_EQ(classify(pixels), PixelCloud::BOTH_CLOUD);
    const auto* paletteTile = dynamic_cast<const PaletteTile<PALETTE_2>*>(target.GetTile(hx::Point(), LAYER_PALETTE));
    const auto* trueColor = dynamic_cast<const TrueColorTile*>(target.GetTile(hx::Point(), LAYER_TRUECOLOR));
    ASSERT_NE(paletteTile, nullptr);
    ASSERT_NE(trueColor, nullptr);
    EXPECT_EQ(paletteTile->colorCount(), 1);
    EXPECT_EQ(paletteTile->transparentIndex(), 1);
    for (int n = 0; n < kTilePixels; ++n) {
        const bool grey = pixels[n] == kClassifyGrey;
        ASSERT_EQ(trueColor->pixel(n), grey ? mean : pixels[n]) << n;
        ASSERT_EQ(paletteTile->localIndex(n), grey ? 0u : 1u) << n;
    }
}

TEST_F(TileClassifier, EveryPhaseOfATileIsTimed)
{
    classify(classifyTile([](int x, int y) { return classifyGreyOverGradient(x, y, 8); }));
    for (int phase = 0; phase < ClassifierProfile::PHASE_COUNT; ++phase)
        EXPECT_EQ(classifier.profile().counter(static_cast<ClassifierProfile::Phase>(phase)).count, 1u) << phase;
    classify(classifyTile([](int, int) { return kClassifyWhite; }));
    EXPECT_EQ(classifier.profile().counter(ClassifierProfile::FILL_TRUE_COLOR).count, 1u)
        << "a tile without true-colour clouds fills no true-colour tile";
    EXPECT_EQ(classifier.profile().counter(ClassifierProfile::FILL_PALETTE).count, 2u);
}

// ---- regions of a picture

namespace {

// Four tiles side by side: text, a photograph, one colour, a main colour over a gradient.
uint32_t classifyFrame(int x, int y)
{
    switch (x / kTileSide) {
    case 0:
        return classifyText(x % kTileSide, y % kTileSide);
    case 1:
        return classifyGradient(x % kTileSide, y % kTileSide);
    case 2:
        return 0x0000c0;
    default:
        return classifyGreyOverGradient(x % kTileSide, y % kTileSide, 8);
    }
}

class ClassifierRegions : public TileClassifier {
protected:
    // Classifies the region of the picture at the target's pixel (0, 16 * strip), with `shown`
    // as the reference; answers the statistics.
    std::array<ClassifyTile::Statistics, 2> analyze(const hx::Bitmap& picture, const hx::Region& region,
                                                    int strip = 0, unsigned fill = 0xabcdef)
    {
        std::array<ClassifyTile::Statistics, 2> statistics{};
        classifier.AnalyzeRects(target, statistics.data(), grids, hx::Point(0, kTileSide * strip), hx::Point(),
                                region, picture, shown, fill);
        return statistics;
    }

    // What the window content does after a pass: the reference tiles move into the shown bitmap.
    void keepReferences()
    {
        for (int y = 0; y < target.size().y; ++y)
            for (int x = 0; x < target.size().x; ++x)
                if (const MicroTile* tile = target.GetTile(hx::Point(x, y), LAYER_REFERENCE))
                    shown.SetTile(hx::Point(x, y), LAYER_REFERENCE, tile->Clone());
    }

    static hx::Region whole(const hx::Bitmap& picture)
    {
        return hx::Region(hx::Rect(0, 0, picture.width(), picture.height()));
    }

    LayeredBitmapEx shown{hx::Point(0, 0)};
    hx::BitArray grids[2];
};

std::string classifyRecord(const ClassifyTile::Statistics& record)
{
    const hx::Rect& r = record.first;
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ") " + std::to_string(record.second);
}

} // namespace

TEST_F(ClassifierRegions, AFrameGetsItsTilesRecordsGridBitsAndFinishedPalette)
{
    // A palette tile at the photograph's position must go: its pixels now are true colour.
    target.SetTile(hx::Point(1, 1), LAYER_PALETTE, MicroTile::Create(SINGLE_COLOR));
    const SmartPtr<hx::Bitmap> picture = classifyPicture(64, 16, classifyFrame);
    const auto statistics = analyze(*picture, whole(*picture), 1);

    EXPECT_EQ(classifyRecord(statistics[0]), "(0, 1, 4, 2) 3") << "text, one colour, main colour";
    EXPECT_EQ(classifyRecord(statistics[1]), "(1, 1, 4, 2) 2") << "photograph, gradient";
    const char* const paletteRow = "1011";
    const char* const trueColorRow = "0101";
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const hx::Point at(x, 1);
        EXPECT_EQ(grids[0].IsSet(x, 1), paletteRow[x] == '1');
        EXPECT_EQ(grids[1].IsSet(x, 1), trueColorRow[x] == '1');
        EXPECT_EQ(target.GetTile(at, LAYER_PALETTE) != nullptr, paletteRow[x] == '1');
        EXPECT_EQ(target.GetTile(at, LAYER_TRUECOLOR) != nullptr, trueColorRow[x] == '1');
        ASSERT_NE(target.GetTile(at, LAYER_REFERENCE), nullptr);
        EXPECT_FALSE(grids[0].IsSet(x, 0) || grids[1].IsSet(x, 0));
    }
    EXPECT_EQ(target.GetAdaptivePalette()->state(), SortedPixelClouds::IDLE);

    // Finished palette tiles show the picture's colours where they are not transparent.
    for (int x : {0, 2, 3}) {
        SCOPED_TRACE(x);
        const auto& tile = static_cast<const PaletteBasedTile&>(*target.GetTile(hx::Point(x, 1), LAYER_PALETTE));
        EXPECT_FALSE(tile.isPending());
        const ClassifyPixels shownPixels = classifyShown(tile);
        for (int n = 0; n < kTilePixels; ++n) {
            if (shownPixels[n] != TRANSPARENT_STAMP) {
                ASSERT_EQ(shownPixels[n], classifyFrame(x * kTileSide + n % kTileSide, n / kTileSide)) << n;
            }
        }
    }
    const auto& photo = static_cast<const TrueColorTile&>(*target.GetTile(hx::Point(1, 1), LAYER_TRUECOLOR));
    for (int n = 0; n < kTilePixels; ++n)
        ASSERT_EQ(photo.pixel(n), classifyGradient(n % kTileSide, n / kTileSide)) << n;
}

TEST_F(ClassifierRegions, UnchangedTilesAreSkippedThroughTheirReferenceTiles)
{
    const SmartPtr<hx::Bitmap> picture = classifyPicture(64, 16, classifyFrame);
    analyze(*picture, whole(*picture));
    keepReferences();
    grids[0] = hx::BitArray();
    grids[1] = hx::BitArray();

    auto again = analyze(*picture, whole(*picture));
    EXPECT_EQ(classifyRecord(again[0]), "(937, 937, -937, -937) 0");
    EXPECT_EQ(classifyRecord(again[1]), "(937, 937, -937, -937) 0");
    EXPECT_EQ(grids[0].countBits() + grids[1].countBits(), 0);

    // A new colour in the third tile brings back that tile alone.
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 32; x < 48; ++x)
            picture->pixels()[y * 64 + x] = 0x00c000;
    again = analyze(*picture, whole(*picture));
    EXPECT_EQ(classifyRecord(again[0]), "(2, 0, 3, 1) 1");
    EXPECT_EQ(classifyRecord(again[1]), "(937, 937, -937, -937) 0");
    EXPECT_TRUE(grids[0].IsSet(2, 0));
    EXPECT_EQ(grids[0].countBits() + grids[1].countBits(), 1);
}

TEST_F(ClassifierRegions, APartialTileIsClassifiedWithTheFillColourAndRemembersOnlyItsPixels)
{
    // The region covers columns 0-9 of the one tile; the rest of the picture is busy.
    const SmartPtr<hx::Bitmap> picture = classifyPicture(16, 16, [](int x, int y) {
        return x < 10 ? 0x00c000u : static_cast<uint32_t>(0x010203 * (x * 31 + y * 17));
    });
    const unsigned fill = 0x0000c0;
    const auto statistics = analyze(*picture, hx::Region(hx::Rect(0, 0, 10, 16)), 0, fill);
    EXPECT_EQ(statistics[0].second, 1u) << "the covered colour is a main colour";

    const auto& seen = classifier.pixels();
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x)
            ASSERT_EQ(seen[y][x].color, x < 10 ? 0x00c000u : fill) << x << ", " << y;
    const auto& reference = static_cast<const ReferenceTile&>(*target.GetTile(hx::Point(), LAYER_REFERENCE));
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x)
            ASSERT_EQ(reference.storedCode(x, y), x < 10 ? ReferenceTile::code(0x00c000, x, y) : 0u) << x << ", " << y;

    // The uncovered columns are no part of the comparison either: they may change freely.
    keepReferences();
    picture->pixels()[3 * 16 + 12] ^= 0xffffff;
    const auto again = analyze(*picture, hx::Region(hx::Rect(0, 0, 10, 16)), 0, fill);
    EXPECT_EQ(again[0].second + again[1].second, 0u);
}

TEST_F(ClassifierRegions, EmptyOrOutsideRegionsClassifyNothing)
{
    const SmartPtr<hx::Bitmap> picture = classifyPicture(24, 16, classifyFrame);
    const hx::Region outside(hx::Rect(40, 0, 80, 16));
    for (const hx::Region* region : {static_cast<const hx::Region*>(nullptr), &outside}) {
        const auto statistics = analyze(*picture, region ? *region : hx::Region(), 3);
        EXPECT_EQ(classifyRecord(statistics[0]), "(937, 937, -937, -937) 0");
        EXPECT_EQ(classifyRecord(statistics[1]), "(937, 937, -937, -937) 0");
        EXPECT_EQ(target.GetAdaptivePalette()->state(), SortedPixelClouds::IDLE);
    }
    EXPECT_EQ(target.GetNumberTiles(hx::Region(hx::Rect(0, 0, 4, 4)), LAYER_PALETTE, LAYER_NONE), 0);

    // A region reaching past the picture's edge classifies the part inside as a partial tile.
    analyze(*picture, hx::Region(hx::Rect(16, 0, 40, 16)));
    EXPECT_EQ(target.GetTile(hx::Point(0, 0), LAYER_REFERENCE), nullptr);
    EXPECT_NE(target.GetTile(hx::Point(1, 0), LAYER_REFERENCE), nullptr);
    EXPECT_EQ(classifier.pixels()[0][0].color, classifyFrame(16, 0));
    EXPECT_EQ(classifier.pixels()[0][8].color, 0xabcdefu) << "columns beyond the picture take the fill colour";
}

TEST_F(ClassifierRegions, RecordsHoldTilesBeyondTheEmptyMarkerAndNegativePositionsAreCut)
{
    // Tile 950 lies beyond the empty record's 937: the record is that tile, not (937, ...).
    const SmartPtr<hx::Bitmap> picture = classifyPicture(32, 16, classifyFrame);
    const hx::Region tileRegion(hx::Rect(0, 0, 16, 16));
    std::array<ClassifyTile::Statistics, 2> statistics{};
    classifier.AnalyzeRects(target, statistics.data(), nullptr, hx::Point(950 * kTileSide, 0), hx::Point(),
                            tileRegion, *picture, shown, 0);
    EXPECT_EQ(classifyRecord(statistics[0]), "(950, 0, 951, 1) 1");
    EXPECT_EQ(target.size().x, 951);

    // Drawn at (-16, 0), the picture's first tile has no target position; its second lands at 0.
    LayeredBitmapEx other(hx::Point(1, 1));
    classifier.AnalyzeRects(other, statistics.data(), nullptr, hx::Point(-kTileSide, 0), hx::Point(), whole(*picture),
                            *picture, shown, 0);
    EXPECT_EQ(classifyRecord(statistics[1]), "(0, 0, 1, 1) 1") << "the photograph";
    EXPECT_EQ(classifyRecord(statistics[0]), "(937, 937, -937, -937) 0") << "the text is cut off";
}

// ---- the entry through the reference map

TEST_F(TileClassifier, ReferenceMapEntryClassifiesMarkedTilesWithTheFillColourForUnvouchedPixels)
{
    const SmartPtr<hx::Bitmap> picture = classifyPicture(32, 32, [](int, int) { return 0x00c000u; });
    RefBitmap map;
    map.resize(hx::Point(32, 32));
    map.ccCopy(hx::Point(), *picture, hx::Rect(0, 0, 32, 32), false, 0);
    // Column 0 of tile (1, 0) is unrecorded, one of its pixels flagged.
    map.unchecked_fill(hx::Rect(16, 0, 17, 16), 0);
    map.unchecked_set_bit_mask(20, 5, 0xfffc, 1);
    const unsigned fill = 0xc00000;

    // The marked tiles (1, 0) and (0, 1); tile (1, 1) holds an old tile and is not marked.
    hx::BitArray changed(hx::Point(2, 2));
    changed.Set(1, 0);
    changed.Set(0, 1);
    target.SetTile(hx::Point(1, 0), LAYER_TRUECOLOR, MicroTile::Create(TRUE_COLOR));
    target.SetTile(hx::Point(1, 1), LAYER_TRUECOLOR, MicroTile::Create(TRUE_COLOR));
    std::vector<std::pair<hx::Rect, hx::Rect>> result;
    classifier.analyzeRects(target, result, *picture, hx::Point(), map, changed, fill);

    ASSERT_FALSE(result.empty());
    hx::Rect palette, trueColor;
    for (const auto& rects : result) {
        palette = palette.boundingRect(rects.first);
        trueColor = trueColor.boundingRect(rects.second);
    }
    EXPECT_EQ(palette, hx::Rect(0, 0, 2, 2));
    EXPECT_TRUE(trueColor.isEmpty()) << "a column of 16 fill pixels beside a main colour is no true colour";
    EXPECT_EQ(target.GetTile(hx::Point(1, 0), LAYER_TRUECOLOR), nullptr) << "marked positions are emptied";
    EXPECT_NE(target.GetTile(hx::Point(1, 1), LAYER_TRUECOLOR), nullptr) << "unmarked positions keep their tiles";
    EXPECT_EQ(target.GetTile(hx::Point(1, 1), LAYER_PALETTE), nullptr);
    EXPECT_EQ(target.GetTile(hx::Point(0, 1), LAYER_PALETTE)->GetType(), SINGLE_COLOR);
    const auto* mixed = dynamic_cast<const PaletteBasedTile*>(target.GetTile(hx::Point(1, 0), LAYER_PALETTE));
    ASSERT_NE(mixed, nullptr);
    EXPECT_FALSE(mixed->isPending());
    const ClassifyPixels shownPixels = classifyShown(*mixed);
    EXPECT_EQ(shownPixels[0], fill);
    EXPECT_EQ(shownPixels[5 * kTileSide + 4], fill);
    EXPECT_EQ(shownPixels[1], 0x00c000u);
    EXPECT_EQ(target.GetAdaptivePalette()->state(), SortedPixelClouds::IDLE);

    // The replaced entries now hold the fill colour's fingerprint, keeping their flags.
    const uint16_t fillReference = RefBitmap::argb2ref(fill);
    EXPECT_EQ(map.entry(16, 3), fillReference);
    EXPECT_EQ(map.entry(20, 5), fillReference | 1);
    EXPECT_EQ(map.entry(21, 5), RefBitmap::argb2ref(0x00c000));
}

TEST_F(TileClassifier, ReferenceMapEntrySkipsTilesBeyondThePicture)
{
    const SmartPtr<hx::Bitmap> picture = classifyPicture(24, 16, [](int, int) { return 0x00c000u; });
    RefBitmap map;
    hx::BitArray changed(hx::Point(2, 1));
    changed.Set(0, 0);
    changed.Set(1, 0);
    target.SetTile(hx::Point(1, 0), LAYER_TRUECOLOR, MicroTile::Create(TRUE_COLOR));
    std::vector<std::pair<hx::Rect, hx::Rect>> result;
    classifier.analyzeRects(target, result, *picture, hx::Point(), map, changed, 0);
    EXPECT_NE(target.GetTile(hx::Point(0, 0), LAYER_PALETTE), nullptr);
    EXPECT_EQ(target.GetTile(hx::Point(1, 0), LAYER_PALETTE), nullptr) << "tile (1, 0) reaches past the picture";
    EXPECT_EQ(target.GetTile(hx::Point(1, 0), LAYER_TRUECOLOR), nullptr) << "but it is emptied";
}

TEST(TileClassifierRects, UpdateMinMaxRectExtendsByResult)
{
    struct Case {
        ClassifyTile::Result result;
        unsigned x, y;
        hx::Rect trueColor, palette;
    };
    constexpr unsigned kLargest = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {PixelCloud::TRUE_COLOR_CLOUD, 3, 4, {1, 1, 4, 5}, {1, 1, 2, 2}},
        {PixelCloud::PALETTE_CLOUD, 3, 4, {1, 1, 2, 2}, {1, 1, 4, 5}},
        {PixelCloud::BOTH_CLOUD, 0, 0, {0, 0, 2, 2}, {0, 0, 2, 2}},
        {PixelCloud::BOTH_CLOUD, kLargest, 0, {1, 1, 2, 2}, {1, 1, 2, 2}},
        {PixelCloud::BOTH_CLOUD, 0, kLargest, {1, 1, 2, 2}, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        hx::Rect trueColor(1, 1, 2, 2), palette(1, 1, 2, 2);
        ClassifyTile::updateMinMaxRect(trueColor, palette, c.result, c.x, c.y);
        EXPECT_EQ(trueColor, c.trueColor) << c.result << " " << c.x << " " << c.y;
        EXPECT_EQ(palette, c.palette) << c.result << " " << c.x << " " << c.y;
    }
    hx::Rect empty, untouched;
    ClassifyTile::updateMinMaxRect(empty, untouched, PixelCloud::TRUE_COLOR_CLOUD, 7, 9);
    EXPECT_EQ(empty, hx::Rect(7, 9, 8, 10)) << "an empty rectangle starts over at the tile";
    EXPECT_TRUE(untouched.isEmpty());
}

// ---- profile records

TEST(ClassifierProfileRecords, RunsAreNamedInTurnAndReportEachPhaseInPercent)
{
    ClassifierProfile first, second;
    const std::vector<std::string> opened = first.start(1000);
    ASSERT_FALSE(opened.empty());
    const std::string name = first.name();
    EXPECT_EQ(name.rfind("SortedPixelClouds_session_", 0), 0u);
    EXPECT_EQ(opened.back(), "<xs:element name=\"" + name + "\" type=\"service_layer_SortedPixelClouds\"/>");
    const std::vector<std::string> secondOpened = second.start(1000);
    EXPECT_EQ(secondOpened.size(), 1u) << "the schema is written once per process";
    const unsigned run = static_cast<unsigned>(std::stoul(name.substr(26)));
    EXPECT_EQ(second.name(), "SortedPixelClouds_session_" + std::to_string(run + 1));

    const std::string schema = ClassifierProfile::schemaRecord();
    EXPECT_EQ(schema.rfind("<xs:complexType name=\"service_layer_SortedPixelClouds\">"
                           "<xs:attribute name=\"CpuUsageByInputClassification\" type=\"xs:int\" use=\"required\"/>",
                           0),
              0u);
    EXPECT_NE(schema.find("<xs:attribute name=\"CpuUsageByFillLosslessLayer\" type=\"xs:int\" use=\"required\"/>"
                          "</xs:complexType>\n"),
              std::string::npos);

    // 10 ms elapsed: 5000 µs are 50 %, 12345 µs 123 %.
    first.counter(ClassifierProfile::PIXEL_PROPERTIES).total = 5000;
    first.counter(ClassifierProfile::FINAL_CLOUDS).total = 12345;
    first.counter(ClassifierProfile::FILL_PALETTE).total = 99;
    EXPECT_EQ(first.record(1010), "\"" + name + "\" 50 0 123 0 0\n");
    EXPECT_EQ(first.counter(ClassifierProfile::FINAL_CLOUDS).total, 0u) << "counters restart";
    // The next interval starts at the record; no time passed counts as 1 ms.
    first.counter(ClassifierProfile::ASSIGN_TO_CLOUDS).total = 700;
    EXPECT_EQ(first.record(1010), "\"" + name + "\" 0 70 0 0 0\n");
    first.counter(ClassifierProfile::FILL_TRUE_COLOR).total = 700;
    EXPECT_EQ(first.record(1010 + (uint64_t{1} << 32)), "\"" + name + "\" 0 0 0 70 0\n")
        << "equal low words count as 1 ms";
}

} // namespace service::bmp_processing
