#include "bitmap_compression/LayeredBitmapEx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace service::bmp_processing;

namespace {

// A grid of 20 x 27 positions holding 513 tiles: column 5 is empty. The 512th tile lies at
// (18, 26), the 513th at (19, 26).
constexpr int32_t kColumns = 20;
constexpr int32_t kRows = 27;
const hx::Rect kWhole(0, 0, kColumns, kRows);

bool holdsTile(int32_t x, int32_t)
{
    return x != 5;
}

std::vector<hx::Point> heldPositions()
{
    std::vector<hx::Point> out;
    for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < kColumns; ++x)
            if (holdsTile(x, y))
                out.emplace_back(x, y);
    return out;
}

// Tile i: a colour of its own (nine levels per channel, 26 apart) with red rising to the right
// and green rising downwards, so that a tile at the wrong place or turned shows.
uint32_t sourcePixel(int i, int x, int y)
{
    auto level = [](int k) { return uint32_t(12 + 26 * k); };
    return (level(i % 9) + x) << 16 | (level(i / 9 % 9) + y) << 8 | level(i / 81);
}

int largestChannelError(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
    return worst;
}

TrueColorTile* trueColorAt(const LayeredBitmapEx& bitmap, const hx::Point& p)
{
    return static_cast<TrueColorTile*>(bitmap.GetTile(p, LAYER_TRUECOLOR));
}

DctTile* dctAt(const LayeredBitmapEx& bitmap, const hx::Point& p)
{
    return static_cast<DctTile*>(bitmap.GetTile(p, LAYER_DCT));
}

int tilesIn(const LayeredBitmapEx& bitmap, LAYER layer)
{
    return bitmap.GetNumberTiles(hx::Rect(0, 0, bitmap.size().x, bitmap.size().y), layer, LAYER(layer + 1), nullptr,
                                 nullptr);
}

// The bitmap holding the 513 tiles in the true-colour layer.
void paintSource(LayeredBitmapEx& bitmap)
{
    const std::vector<hx::Point> held = heldPositions();
    for (size_t i = 0; i < held.size(); ++i) {
        auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
        for (int n = 0; n < kTilePixels; ++n)
            tile->setPixel(n, sourcePixel(int(i), n % kTileSide, n / kTileSide));
        ASSERT_EQ(bitmap.SetTile(held[i], LAYER_TRUECOLOR, tile), hx::NoError);
    }
}

DctTile* putDct(LayeredBitmapEx& bitmap, const hx::Point& p)
{
    auto* tile = static_cast<DctTile*>(MicroTile::Create(DCT));
    EXPECT_EQ(bitmap.SetTile(p, LAYER_DCT, tile), hx::NoError);
    return tile;
}

} // namespace

// 513 tiles take two images of 512 and 1 tiles each way; the tile after the 512th in scan order
// comes back at its own position, the empty positions stay empty and the source tiles stay.
TEST(TileTranscoding, FiveHundredThirteenTilesGoThroughTwoImagesEachWayAndComeBackInPlace)
{
    LayeredBitmapEx bitmap(hx::Point(kColumns, kRows));
    paintSource(bitmap);
    const std::vector<hx::Point> held = heldPositions();
    ASSERT_EQ(held.size(), 513u);

    ASSERT_TRUE(bitmap.TranscodeTrueColor2Jpeg(kWhole));
    EXPECT_EQ(tilesIn(bitmap, LAYER_DCT), 513);
    EXPECT_EQ(tilesIn(bitmap, LAYER_TRUECOLOR), 513);
    std::vector<DctTile::Coefficients> coded;
    for (const hx::Point& p : held)
        coded.push_back(dctAt(bitmap, p)->coefficients());

    bitmap.ClearContent(LAYER_TRUECOLOR);
    ASSERT_TRUE(bitmap.TranscodeJpeg2TrueColor(kWhole));
    EXPECT_EQ(tilesIn(bitmap, LAYER_TRUECOLOR), 513);
    for (size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tile " << i << " at " << held[i].x << ", " << held[i].y);
        ASSERT_EQ(dctAt(bitmap, held[i])->coefficients(), coded[i]);
        const TrueColorTile* decoded = trueColorAt(bitmap, held[i]);
        ASSERT_NE(decoded, nullptr);
        int worst = 0;
        for (int n = 0; n < kTilePixels; ++n)
            worst = std::max(worst, largestChannelError(decoded->pixel(n), sourcePixel(int(i), n % 16, n / 16)));
        // quality 40 keeps a gentle gradient within a few levels; a neighbour's colour is 26 away
        ASSERT_LE(worst, 8);
    }
}

// Zero coefficients are the level-shifted middle grey in every channel. A position that already
// holds a true-colour tile keeps that object; only its pixels change.
TEST(TileTranscoding, ZeroCoefficientsBecomeGrey128IntoNewAndExistingTwins)
{
    LayeredBitmapEx bitmap(hx::Point(2, 1));
    putDct(bitmap, hx::Point(0, 0));
    putDct(bitmap, hx::Point(1, 0));
    MicroTile* existing = MicroTile::Create(TRUE_COLOR);
    ASSERT_EQ(bitmap.SetTile(hx::Point(1, 0), LAYER_TRUECOLOR, existing), hx::NoError);

    ASSERT_TRUE(bitmap.TranscodeJpeg2TrueColor(hx::Rect(0, 0, 2, 1)));
    EXPECT_EQ(bitmap.GetTile(hx::Point(1, 0), LAYER_TRUECOLOR), existing);
    for (int32_t x : {0, 1}) {
        ASSERT_NE(trueColorAt(bitmap, hx::Point(x, 0)), nullptr);
        for (int n = 0; n < kTilePixels; ++n)
            ASSERT_EQ(trueColorAt(bitmap, hx::Point(x, 0))->pixel(n), 0x808080u) << x << ", pixel " << n;
        EXPECT_EQ(dctAt(bitmap, hx::Point(x, 0))->coefficients(), DctTile::Coefficients{});
    }
}

// What each direction does without tiles to code: no source layer answers false and changes
// nothing; a rectangle without source tiles answers true, having grown the grid and made the
// target layer; a rectangle the grid may not grow to answers false and changes nothing.
TEST(TileTranscoding, WithoutSourceTilesNothingIsCodedAndOnlyAValidRectangleGrowsTheGrid)
{
    struct Case {
        const char* name;
        bool withSourceLayer;
        hx::Rect rect;
        bool answer;
        hx::Point size;
    };
    const Case cases[] = {
        {"no source layer", false, hx::Rect(0, 0, 4, 4), false, hx::Point(2, 2)},
        {"no source tile", true, hx::Rect(1, 1, 5, 3), true, hx::Point(5, 3)},
        {"empty rectangle", true, hx::Rect(), true, hx::Point(2, 2)},
        {"beyond 1024 tiles", true, hx::Rect(0, 0, 1025, 1), false, hx::Point(2, 2)},
        {"negative origin", true, hx::Rect(-1, 0, 1, 1), false, hx::Point(2, 2)},
    };
    for (const Case& c : cases) {
        for (LAYER source : {LAYER_DCT, LAYER_TRUECOLOR}) {
            SCOPED_TRACE(testing::Message() << c.name << ", source layer " << source);
            const LAYER target = source == LAYER_DCT ? LAYER_TRUECOLOR : LAYER_DCT;
            LayeredBitmapEx bitmap(hx::Point(2, 2));
            if (c.withSourceLayer) {
                ASSERT_EQ(bitmap.Allocate(source, bitmap.size()), hx::NoError);
            }
            const bool answer = source == LAYER_DCT ? bitmap.TranscodeJpeg2TrueColor(c.rect)
                                                    : bitmap.TranscodeTrueColor2Jpeg(c.rect);
            EXPECT_EQ(answer, c.answer);
            EXPECT_EQ(bitmap.size(), c.size);
            EXPECT_EQ(bitmap.hasLayer(target), c.answer);
            EXPECT_EQ(tilesIn(bitmap, target), 0);
        }
    }
}

// A tile whose coefficients no JPEG image can carry stops the decoding at its batch: that batch
// and the later ones get no pixels, and the next call codes again.
TEST(TileTranscoding, ACoderFailureStopsAtItsBatchAndLeavesTheCoderWorking)
{
    LayeredBitmapEx bitmap(hx::Point(kColumns, kRows));
    const std::vector<hx::Point> held = heldPositions();
    for (const hx::Point& p : held)
        putDct(bitmap, p);
    for (int b = 0; b < DctTile::kBlocks; ++b)
        dctAt(bitmap, held[3])->block(b)[0] = 32767;

    EXPECT_FALSE(bitmap.TranscodeJpeg2TrueColor(kWhole));
    EXPECT_EQ(tilesIn(bitmap, LAYER_TRUECOLOR), 0);

    dctAt(bitmap, held[3])->coefficients() = DctTile::Coefficients{};
    EXPECT_TRUE(bitmap.TranscodeJpeg2TrueColor(kWhole));
    EXPECT_EQ(tilesIn(bitmap, LAYER_TRUECOLOR), 513);
}
