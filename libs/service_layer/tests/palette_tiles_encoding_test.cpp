// Palette-based tiles on the encoding side: built from a tile's rated clouds into the adaptive
// palette, turned from pixel-set numbers into palette indices, summed per palette index, and
// giving their pixels back when they go; the layered bitmap's adaptive palette and its sum.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/PixelClouds.h"
#include "bitmap_compression/TrueColorTile.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using service::bmp_processing::COLOR_GROUP;
using service::bmp_processing::EMPTY_STAMP;
using service::bmp_processing::kTilePixels;
using service::bmp_processing::kTileSide;
using service::bmp_processing::LAYER_PALETTE;
using service::bmp_processing::LayeredBitmapEx;
using service::bmp_processing::MicroTile;
using service::bmp_processing::PALETTE_16;
using service::bmp_processing::PALETTE_2;
using service::bmp_processing::PALETTE_4;
using service::bmp_processing::PaletteBasedTile;
using service::bmp_processing::PaletteTile;
using service::bmp_processing::PixelCloud;
using service::bmp_processing::PixelColorCount;
using service::bmp_processing::PixelDescriptions;
using service::bmp_processing::SINGLE_COLOR;
using service::bmp_processing::SingleColorTile;
using service::bmp_processing::SortedPixelClouds;
using service::bmp_processing::TRANSPARENT_STAMP;
using service::bmp_processing::TRUE_COLOR;
using service::bmp_processing::TrueColorTile;

namespace {

// CopyIn writes this colour into the true-colour tile wherever the palette tile takes a pixel
// over. No test tile uses it as a colour of its own, so a stamped pixel can't be mistaken for one
// left as it was.
constexpr uint32_t kStamp = 0x00123456;

// The cast from the created tile to T is unchecked, so `kind` has to name a tile that really is a
// T. PaletteBasedTile as T lets one table of cases run over several kinds.
template <class T> std::unique_ptr<T, MicroTile::Deleter> make(COLOR_GROUP kind)
{
    return std::unique_ptr<T, MicroTile::Deleter>(static_cast<T*>(MicroTile::Create(kind)));
}

// One tile as the classifier leaves it: its pixels sorted into tile clouds, each cloud rated
// palette or true colour, and a true-colour tile holding the pixels.
struct RatedTile {
    // The first `split` pixels are `first`, the rest `second`, rated as given.
    RatedTile(uint32_t first, PixelCloud::SegmentationProperties firstClass, uint32_t second,
              PixelCloud::SegmentationProperties secondClass, int split)
        : clouds(SortedPixelClouds::kTileClouds), trueColor(make<TrueColorTile>(TRUE_COLOR))
    {
        // Pixels run row by row: with 16 pixels to a row, n = 200 is row 12, column 8.
        // InsertPixel's return value is the pixel-set number, and keeping it in the description is
        // what later lets CopyIn find the pixel's cloud.
        for (int n = 0; n < kTilePixels; ++n) {
            const uint32_t color = n < split ? first : second;
            descriptions[n / kTileSide][n % kTileSide] = {color, 0, clouds.InsertPixel(color, 0), 0};
            trueColor->setPixel(n, color);
        }
        // Rating waits until every pixel is in, because the clouds are complete only then. A
        // cloud's colour has no top byte, hence the mask. When both colours are equal there is one
        // cloud and `firstClass` wins. Colours closer than a squared distance of 50 would share a
        // cloud too, so the two should lie far apart.
        for (auto& entry : clouds.clouds())
            entry.second->mClass = entry.second->mColor == (first & 0xffffff) ? firstClass : secondClass;
    }

    SortedPixelClouds clouds;
    PixelDescriptions descriptions{};
    std::unique_ptr<TrueColorTile, MicroTile::Deleter> trueColor;
};

// The shared adaptive palette with a pass already open. Tests declare it before any RatedTile,
// because its constructor also fills the table that colour keys are computed from, and sorting
// pixels into clouds needs those keys.
struct EncodingPalette {
    EncodingPalette() : shared(new SortedPixelClouds(SortedPixelClouds::kPaletteClouds))
    {
        shared->SetState(SortedPixelClouds::PASS_RUNNING);
        service::bmp_processing::InitializeShiftedColorTable();
    }
    SmartPtr<SortedPixelClouds> shared;
};

// Marks all 255 entries as unused, so that an entry SummarizePixels leaves alone still shows
// EMPTY_STAMP and a count of 0.
void emptyTable(PixelColorCount (&table)[255])
{
    std::fill(std::begin(table), std::end(table), PixelColorCount{EMPTY_STAMP, 0});
}

} // namespace

TEST(PaletteTilesEncoding, APaletteCloudAndATrueColourCloudMakeATransparentTile)
{
    EncodingPalette palette;
    RatedTile rated(0x00a0a0a0, PixelCloud::PALETTE_CLOUD, 0x000000ff, PixelCloud::TRUE_COLOR_CLOUD, 200);
    auto tile = make<PaletteTile<PALETTE_2>>(PALETTE_2);

    ASSERT_EQ(tile->CopyIn(rated.trueColor.get(), rated.descriptions, palette.shared, rated.clouds, kStamp),
              hx::NoError);
    EXPECT_TRUE(tile->isPending());
    // The transparent entry isn't counted as a colour: local index 0 is the grey, local index 1
    // stands for the 56 blue pixels. Its palette index 253 lies just past the adaptive palette,
    // whose 253 entries end at 252.
    EXPECT_EQ(tile->colorCount(), 1);
    EXPECT_EQ(tile->transparentIndex(), 1);
    EXPECT_EQ(tile->pendingSet(0), 0);
    EXPECT_EQ(tile->pixelCount(0), 200u);
    EXPECT_EQ(tile->paletteIndex(1), 253u);
    EXPECT_EQ(tile->pixelCount(1), 56u);
    for (int n = 0; n < kTilePixels; ++n) {
        EXPECT_EQ(tile->localIndex(n), n < 200 ? 0u : 1u) << n;
        // The two tiles complement each other: pixels the palette tile took are stamped, and the
        // blue ones stay in the true-colour tile.
        EXPECT_EQ(rated.trueColor->pixel(n), n < 200 ? kStamp : 0x000000ffu) << n;
    }
    EXPECT_EQ(palette.shared->GetNumberPixels(), 200u);

    // Ending a pass can merge palette entries, so the tile holds pixel-set numbers until then and
    // turns them into palette indices afterwards. An index fixed earlier could name an entry that
    // has been merged away.
    palette.shared->SetState(SortedPixelClouds::PASS_FINISHED);
    tile->FinishPaletteIndizes();
    EXPECT_FALSE(tile->isPending());
    EXPECT_EQ(tile->paletteIndex(0), 0u);
    EXPECT_EQ(tile->pixelCount(0), 200u);
    EXPECT_EQ(tile->color(0), 0x00a0a0a0u);
    EXPECT_EQ(tile->color(1), TRANSPARENT_STAMP);

    PixelColorCount table[255];
    emptyTable(table);
    // The sum covers 200 pixels, not 256: transparent pixels belong to the true-colour layer, and
    // entry 253 stays untouched.
    EXPECT_EQ(tile->SummarizePixels(table), 200u);
    EXPECT_EQ(table[0].color, 0x00a0a0a0u);
    EXPECT_EQ(table[0].count, 200u);
    EXPECT_EQ(table[253].color, EMPTY_STAMP);
    EXPECT_EQ(table[253].count, 0u);
    EXPECT_TRUE(palette.shared->ComparePixelCount(table));
    // A difference of a single pixel is enough for the comparison to fail.
    table[0].count = 199;
    EXPECT_FALSE(palette.shared->ComparePixelCount(table));
}

TEST(PaletteTilesEncoding, TilesOfOnePassShareTheirPaletteEntries)
{
    EncodingPalette palette;
    // two tiles of the same grey: one palette entry keeps both tiles' pixels
    RatedTile left(0x00404040, PixelCloud::PALETTE_CLOUD, 0x00ff0000, PixelCloud::PALETTE_CLOUD, 100);
    // With a split of 256 the second colour is never used, so this tile has one cloud of 256
    // pixels.
    RatedTile right(0x00404040, PixelCloud::PALETTE_CLOUD, 0x00404040, PixelCloud::PALETTE_CLOUD, 256);
    auto two = make<PaletteTile<PALETTE_16>>(PALETTE_16);
    auto one = make<SingleColorTile>(SINGLE_COLOR);
    // No cloud here is rated true colour, so CopyIn needs no true-colour tile, and the tile gets
    // no transparent entry (index -1).
    ASSERT_EQ(two->CopyIn(nullptr, left.descriptions, palette.shared, left.clouds, kStamp), hx::NoError);
    ASSERT_EQ(one->CopyIn(nullptr, right.descriptions, palette.shared, right.clouds, kStamp), hx::NoError);
    EXPECT_EQ(two->transparentIndex(), -1);
    EXPECT_EQ(two->colorCount(), 2);
    palette.shared->SetState(SortedPixelClouds::PASS_FINISHED);
    two->FinishPaletteIndizes();
    one->FinishPaletteIndizes();

    EXPECT_EQ(one->paletteIndex(), two->paletteIndex(0));
    EXPECT_EQ(one->color(), 0x00404040u);
    // 100 pixels from the left tile and 256 from the right one.
    EXPECT_EQ(palette.shared->cloud(one->paletteIndex()).mPixelCount, 356);

    LayeredBitmapEx bitmap(hx::Point(2, 1));
    PixelColorCount table[255];
    emptyTable(table);
    EXPECT_EQ(bitmap.SummarizePixels(table), 0u);
    // The bitmap takes over the tiles, hence release(); from here on clearing the layer is what
    // destroys them.
    ASSERT_EQ(bitmap.SetTile(hx::Point(0, 0), LAYER_PALETTE, two.release()), hx::NoError);
    ASSERT_EQ(bitmap.SetTile(hx::Point(1, 0), LAYER_PALETTE, one.release()), hx::NoError);
    // The table adds up over the tiles: grey 100 + 256 = 356 and red 156, together 512, which
    // matches the palette's own counts.
    EXPECT_EQ(bitmap.SummarizePixels(table), 512u);
    EXPECT_TRUE(palette.shared->ComparePixelCount(table));

    // the bitmap gives every pixel back when its tiles go
    bitmap.ClearContent(LAYER_PALETTE);
    EXPECT_EQ(palette.shared->GetNumberPixels(), 0u);
    EXPECT_TRUE(palette.shared->clouds().empty());
}

TEST(PaletteTilesEncoding, OnlyTheTileThatHoldsPixelsGivesThemBack)
{
    EncodingPalette palette;
    RatedTile rated(0x00a0a0a0, PixelCloud::PALETTE_CLOUD, 0x000000ff, PixelCloud::TRUE_COLOR_CLOUD, 200);
    auto tile = make<PaletteTile<PALETTE_2>>(PALETTE_2);
    ASSERT_EQ(tile->CopyIn(rated.trueColor.get(), rated.descriptions, palette.shared, rated.clouds, kStamp),
              hx::NoError);
    // another tile of the same colour keeps the entry alive after the first one goes
    palette.shared->InsertPixelSet(*rated.clouds.clouds().at(service::bmp_processing::ColorKey(0xa0a0a0)));
    palette.shared->SetState(SortedPixelClouds::PASS_FINISHED);
    tile->FinishPaletteIndizes();
    // The reference is read again after the tile is gone. That works only because the 200 pixels
    // inserted directly belong to no tile, so the entry never drops to zero and is not freed.
    const PixelCloud& entry = palette.shared->cloud(0);
    ASSERT_EQ(entry.mPixelCount, 400);

    // a clone and a tile read from a payload show the pixels but hold none of them
    MicroTile::Delete(tile->Clone());
    auto read = make<PaletteTile<PALETTE_2>>(PALETTE_2);
    hx::mem::MemoryAtomList payload;
    // One index byte per pixel, all naming entry 0 of the colour table passed along with the
    // payload.
    const std::vector<unsigned char> indices(kTilePixels, 0);
    payload.push_back(indices.data(), indices.size());
    ASSERT_EQ(read->deserialize(payload, std::vector<unsigned>(255, 0xa0a0a0)), hx::NoError);
    read.reset();
    EXPECT_EQ(entry.mPixelCount, 400);

    // Only the tile filled by CopyIn returns its pixels: 400 - 200 leaves 200.
    tile.reset();
    EXPECT_EQ(entry.mPixelCount, 200);
    EXPECT_EQ(palette.shared->clouds().size(), 1u);
}

TEST(PaletteTilesEncoding, APendingTileGivesItsPixelsBackThroughItsPixelSets)
{
    EncodingPalette palette;
    RatedTile rated(0x00a0a0a0, PixelCloud::PALETTE_CLOUD, 0x000000ff, PixelCloud::PALETTE_CLOUD, 200);
    auto tile = make<PaletteTile<PALETTE_2>>(PALETTE_2);
    ASSERT_EQ(tile->CopyIn(nullptr, rated.descriptions, palette.shared, rated.clouds, kStamp), hx::NoError);
    ASSERT_EQ(palette.shared->GetNumberPixels(), 256u);
    // The pass is still running, so the tile has no palette indices yet and must release its 200 +
    // 56 pixels by pixel-set number.
    tile.reset();
    EXPECT_EQ(palette.shared->GetNumberPixels(), 0u);
    EXPECT_TRUE(palette.shared->clouds().empty());
}

TEST(PaletteTilesEncoding, InputsTheTileCannotHoldAreRefusedWithNothingAdded)
{
    struct Case {
        const char* name;
        COLOR_GROUP kind;
        PixelCloud::SegmentationProperties second;
        bool withTrueColor;
    };
    // In the first case red and green need two entries and blue needs a transparent one: three,
    // where PALETTE_2 has two. In the second, green and blue are true colour but no tile holds
    // them. In the third, red is rated true colour as well, so no cloud is left to supply the
    // single colour.
    const Case cases[] = {
        {"two palette clouds and a transparent entry in two entries", PALETTE_2, PixelCloud::PALETTE_CLOUD, true},
        {"true-colour pixels without a true-colour tile", PALETTE_16, PixelCloud::TRUE_COLOR_CLOUD, false},
        {"a single colour without a palette cloud", SINGLE_COLOR, PixelCloud::TRUE_COLOR_CLOUD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncodingPalette palette;
        // three clouds: red and green as `second` rates them, blue a true-colour cloud
        RatedTile rated(0x00ff0000, c.kind == SINGLE_COLOR ? c.second : PixelCloud::PALETTE_CLOUD, 0x0000ff00,
                        c.second, 100);
        // Only the last pixel's cloud number moves to blue. The green cloud still counts that
        // pixel, which doesn't matter because CopyIn is expected to refuse.
        rated.descriptions[15][15].cloudNumber = rated.clouds.InsertPixel(0x000000ff, 0);
        rated.clouds.clouds().at(service::bmp_processing::ColorKey(0xff))->mClass = PixelCloud::TRUE_COLOR_CLOUD;
        auto tile = make<PaletteBasedTile>(c.kind);
        EXPECT_EQ(tile->CopyIn(c.withTrueColor ? rated.trueColor.get() : nullptr, rated.descriptions, palette.shared,
                               rated.clouds, kStamp),
                  hx::hx_WrongParameter);
        EXPECT_TRUE(palette.shared->clouds().empty());
        EXPECT_FALSE(tile->isPending());
        // The input must be checked before any pixel is stamped. This matters in the first case,
        // where CopyIn does receive the true-colour tile.
        EXPECT_EQ(rated.trueColor->pixel(0), 0x00ff0000u);
    }

    // a description naming no cloud
    EncodingPalette palette;
    RatedTile rated(0x00ff0000, PixelCloud::PALETTE_CLOUD, 0x0000ff00, PixelCloud::PALETTE_CLOUD, 100);
    // The two clouds own pixel sets 0 and 1, so 40 names none. PALETTE_4 has room for both
    // colours, which leaves the bad number as the reason for the refusal.
    rated.descriptions[3][3].cloudNumber = 40;
    auto tile = make<PaletteTile<PALETTE_4>>(PALETTE_4);
    EXPECT_EQ(tile->CopyIn(nullptr, rated.descriptions, palette.shared, rated.clouds, kStamp), hx::hx_WrongParameter);
    EXPECT_TRUE(palette.shared->clouds().empty());
}

TEST(PaletteTilesEncoding, TheBitmapMakesItsAdaptivePaletteOnce)
{
    LayeredBitmapEx bitmap(hx::Point(1, 1));
    const SmartPtr<SortedPixelClouds> first = bitmap.GetAdaptivePalette();
    ASSERT_TRUE(first);
    // 253 entries take indices 0 to 252, which keeps 253 free for the transparent entry.
    EXPECT_EQ(first->capacity(), 253);
    EXPECT_EQ(bitmap.GetAdaptivePalette(), first);
}
