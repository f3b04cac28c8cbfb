#include "bitmap_compression/LayeredBitmapEx.h"

#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/ReferenceTile.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace service::bmp_processing;

namespace {

// Tiles of a kind taken from its pool and not given back.
template <class Kind> int liveTiles()
{
    const auto& pool = Kind::pool();
    return pool.chunksHeld() * pool.elementsPerChunk() - pool.freeSlots();
}

// Counts the tiles of every pool a bitmap of these tests uses, from the fixture's start.
class LayeredBitmap : public ::testing::Test {
protected:
    int live() const
    {
        return liveTiles<SingleColorTile>() + liveTiles<PaletteTile<PALETTE_4>>() + liveTiles<TrueColorTile>()
               + liveTiles<DctTile>() + liveTiles<ReferenceTile>() - mAtStart;
    }

    // Puts a new tile of the kind at (x, y) of its layer and answers it.
    static MicroTile* put(LayeredBitmapEx& bitmap, int32_t x, int32_t y, COLOR_GROUP kind)
    {
        MicroTile* tile = MicroTile::Create(kind);
        EXPECT_EQ(bitmap.SetTile(hx::Point(x, y), ColorGroupToLayer[kind], tile), hx::NoError);
        return tile;
    }

    // Every position of a w x h block of the layer filled; the tiles by position.
    static std::map<std::pair<int, int>, MicroTile*> fill(LayeredBitmapEx& bitmap, int32_t w, int32_t h,
                                                          COLOR_GROUP kind)
    {
        std::map<std::pair<int, int>, MicroTile*> tiles;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                tiles[std::make_pair(x, y)] = put(bitmap, x, y, kind);
        return tiles;
    }

private:
    const int mAtStart = liveTiles<SingleColorTile>() + liveTiles<PaletteTile<PALETTE_4>>()
                         + liveTiles<TrueColorTile>() + liveTiles<DctTile>() + liveTiles<ReferenceTile>();
};

hx::StatBitArray grid(int32_t w, int32_t h, std::initializer_list<hx::Point> set)
{
    hx::StatBitArray bits(hx::Point(w, h));
    for (const hx::Point& p : set)
        bits.Set(p.x, p.y);
    return bits;
}

} // namespace

TEST_F(LayeredBitmap, StartsWhiteWithAZeroTileAnEmptyPaletteAndNoLayers)
{
    LayeredBitmapEx bitmap(hx::Point(3, 2));
    EXPECT_EQ(bitmap.size(), hx::Point(3, 2));
    EXPECT_EQ(bitmap.fillColor(), 0xffffffu);
    for (int n = 0; n < kTilePixels; ++n)
        ASSERT_EQ(bitmap.fillTile().pixel(n), 0xffffffu);
    for (int16_t c : bitmap.zeroTile().coefficients())
        ASSERT_EQ(c, 0);
    EXPECT_EQ(bitmap.palette(), std::vector<uint32_t>(255, 0));
    for (LAYER layer : {LAYER_PALETTE, LAYER_TRUECOLOR, LAYER_DCT, LAYER_REFERENCE})
        EXPECT_FALSE(bitmap.hasLayer(layer));
}

TEST_F(LayeredBitmap, ResizeKeepsTilesInPlaceAndAnEmptySizeDropsEveryLayer)
{
    {
        LayeredBitmapEx bitmap(hx::Point(4, 3));
        MicroTile* palette = put(bitmap, 0, 0, SINGLE_COLOR);
        MicroTile* trueColor = put(bitmap, 3, 2, TRUE_COLOR);
        MicroTile* dct = put(bitmap, 1, 1, DCT);
        EXPECT_EQ(live(), 3);

        ASSERT_EQ(bitmap.Resize(hx::Point(4, 3)), hx::NoError);
        ASSERT_EQ(bitmap.Resize(hx::Point(6, 5)), hx::NoError);
        EXPECT_EQ(bitmap.GetTile(hx::Point(0, 0), LAYER_PALETTE), palette);
        EXPECT_EQ(bitmap.GetTile(hx::Point(3, 2), LAYER_TRUECOLOR), trueColor);
        EXPECT_EQ(bitmap.GetTile(hx::Point(1, 1), LAYER_DCT), dct);
        EXPECT_EQ(bitmap.GetTile(hx::Point(5, 4), LAYER_DCT), nullptr);
        EXPECT_FALSE(bitmap.hasLayer(LAYER_REFERENCE)) << "only present layers are reshaped";
        EXPECT_EQ(live(), 3);

        ASSERT_EQ(bitmap.Resize(hx::Point(0, 0)), hx::NoError);
        EXPECT_EQ(bitmap.size(), hx::Point(0, 0));
        for (LAYER layer : {LAYER_PALETTE, LAYER_TRUECOLOR, LAYER_DCT, LAYER_REFERENCE})
            EXPECT_FALSE(bitmap.hasLayer(layer));
        EXPECT_EQ(live(), 0);

        EXPECT_EQ(bitmap.SetTile(hx::Point(0, 0), LAYER_TRUECOLOR, MicroTile::Create(TRUE_COLOR)), hx::hx_InvalidOffset);
        EXPECT_EQ(live(), 0) << "a 0 x 0 grid holds nothing";

        ASSERT_EQ(bitmap.Resize(hx::Point(1, 1)), hx::NoError);
        put(bitmap, 0, 0, REFERENCE);
    }
    EXPECT_EQ(live(), 0) << "the destructor releases what is left";
}

TEST_F(LayeredBitmap, AllocatingASmallerGridKeepsTheFirstColumnsOfTheRemainingRows)
{
    LayeredBitmapEx bitmap(hx::Point(4, 3));
    auto tiles = fill(bitmap, 4, 3, TRUE_COLOR);
    ASSERT_EQ(bitmap.Allocate(LAYER_TRUECOLOR, hx::Point(2, 2)), hx::NoError);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const bool kept = x < 2 && y < 2;
            EXPECT_EQ(bitmap.GetTile(hx::Point(x, y), LAYER_TRUECOLOR), kept ? tiles[std::make_pair(x, y)] : nullptr) << x << "," << y;
        }
    }
    EXPECT_EQ(live(), 4);

    // a taller and narrower grid: the rows keep their first column, new rows are empty
    ASSERT_EQ(bitmap.Allocate(LAYER_TRUECOLOR, hx::Point(1, 3)), hx::NoError);
    EXPECT_EQ(bitmap.GetTile(hx::Point(0, 1), LAYER_TRUECOLOR), tiles[std::make_pair(0, 1)]);
    EXPECT_EQ(bitmap.GetTile(hx::Point(0, 2), LAYER_TRUECOLOR), nullptr);
    EXPECT_EQ(live(), 2);
}

TEST_F(LayeredBitmap, PreserveWorkSizeGrowsToHoldTheRectangleAndAllocatesTheLayerItNames)
{
    LayeredBitmapEx bitmap(hx::Point(4, 3));
    MicroTile* corner = put(bitmap, 3, 2, SINGLE_COLOR);

    ASSERT_EQ(bitmap.PreserveWorkSize(hx::Rect(2, 1, 6, 5), LAYER_NONE), hx::NoError);
    EXPECT_EQ(bitmap.size(), hx::Point(6, 5));
    EXPECT_EQ(bitmap.GetTile(hx::Point(3, 2), LAYER_PALETTE), corner);
    EXPECT_FALSE(bitmap.hasLayer(LAYER_DCT));

    ASSERT_EQ(bitmap.PreserveWorkSize(hx::Rect(0, 0, 1, 1), LAYER_DCT), hx::NoError);
    EXPECT_EQ(bitmap.size(), hx::Point(6, 5)) << "a rectangle inside changes no size";
    EXPECT_TRUE(bitmap.hasLayer(LAYER_DCT));

    ASSERT_EQ(bitmap.PreserveWorkSize(hx::Point(8, 2), LAYER_NONE), hx::NoError);
    EXPECT_EQ(bitmap.size(), hx::Point(8, 5));
    ASSERT_EQ(bitmap.PreserveWorkSize(hx::Point(20, 0), LAYER_REFERENCE), hx::NoError);
    EXPECT_EQ(bitmap.size(), hx::Point(8, 5)) << "a size with a part of 0 grows nothing";
    EXPECT_TRUE(bitmap.hasLayer(LAYER_REFERENCE));
    EXPECT_EQ(bitmap.GetTile(hx::Point(3, 2), LAYER_PALETTE), corner);

    EXPECT_EQ(bitmap.PreserveWorkSize(hx::Rect(-1, 0, 2, 2), LAYER_NONE), hx::hx_WrongParameter);
}

TEST_F(LayeredBitmap, SetTileAllocatesItsLayerAndRefusesTilesItCannotHold)
{
    LayeredBitmapEx bitmap(hx::Point(2, 2));
    ASSERT_EQ(bitmap.SetTile(hx::Point(1, 1), LAYER_DCT, nullptr), hx::NoError);
    EXPECT_FALSE(bitmap.hasLayer(LAYER_DCT)) << "emptying a position of an absent layer allocates nothing";

    MicroTile* first = put(bitmap, 1, 1, DCT);
    EXPECT_TRUE(bitmap.hasLayer(LAYER_DCT));
    put(bitmap, 1, 1, DCT);
    EXPECT_NE(bitmap.GetTile(hx::Point(1, 1), LAYER_DCT), first);
    EXPECT_EQ(live(), 1) << "a replaced tile is released";

    const struct {
        hx::Point position;
        LAYER layer;
        COLOR_GROUP kind;
        hx::ErrorID result;
    } refused[] = {
        {{2, 0}, LAYER_DCT, DCT, hx::hx_InvalidOffset},
        {{0, 2}, LAYER_DCT, DCT, hx::hx_InvalidOffset},
        {{-1, 0}, LAYER_DCT, DCT, hx::hx_InvalidOffset},
        {{0, 0}, LAYER_PALETTE, DCT, hx::hx_WrongParameter},
        {{0, 0}, LAYER_TRUECOLOR, PALETTE_4, hx::hx_WrongParameter},
        {{0, 0}, LAYER_NONE, REFERENCE, hx::hx_WrongParameter},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(bitmap.SetTile(c.position, c.layer, MicroTile::Create(c.kind)), c.result);
        EXPECT_EQ(live(), 1) << "a refused tile is released";
    }
    EXPECT_FALSE(bitmap.hasLayer(LAYER_PALETTE));
    EXPECT_FALSE(bitmap.hasLayer(LAYER_TRUECOLOR));

    ASSERT_EQ(bitmap.SetTile(hx::Point(1, 1), LAYER_DCT, nullptr), hx::NoError);
    EXPECT_EQ(live(), 0);
}

TEST_F(LayeredBitmap, ClearContentReleasesTilesAndKeepsTheArrays)
{
    LayeredBitmapEx bitmap(hx::Point(3, 3));
    fill(bitmap, 3, 3, PALETTE_4);
    fill(bitmap, 2, 2, TRUE_COLOR);
    bitmap.ClearContent(LAYER_TRUECOLOR);
    EXPECT_EQ(live(), 9);
    EXPECT_TRUE(bitmap.hasLayer(LAYER_TRUECOLOR));
    EXPECT_NE(bitmap.GetTile(hx::Point(0, 0), LAYER_PALETTE), nullptr);

    bitmap.ClearContent();
    EXPECT_EQ(live(), 0);
    EXPECT_TRUE(bitmap.hasLayer(LAYER_PALETTE));
    EXPECT_EQ(bitmap.GetTile(hx::Point(0, 0), LAYER_PALETTE), nullptr);

    bitmap.Delete(LAYER_PALETTE);
    EXPECT_FALSE(bitmap.hasLayer(LAYER_PALETTE));
    EXPECT_TRUE(bitmap.hasLayer(LAYER_TRUECOLOR));
}

TEST_F(LayeredBitmap, ContainsLooksAtMarkedPositionsInsideTheBitmapInEveryLayer)
{
    LayeredBitmapEx bitmap(hx::Point(3, 2));
    put(bitmap, 0, 0, SINGLE_COLOR);
    put(bitmap, 1, 0, TRUE_COLOR);
    put(bitmap, 2, 1, REFERENCE);
    const struct {
        hx::StatBitArray marks;
        bool contained;
    } cases[] = {
        {grid(3, 2, {{0, 0}, {1, 0}, {2, 1}}), true},
        {grid(3, 2, {{0, 0}, {2, 0}}), false},
        {grid(3, 2, {}), true},
        // marks outside the bitmap are not looked at
        {grid(5, 4, {{0, 0}, {4, 3}, {3, 0}, {0, 2}}), true},
        {grid(2, 5, {{1, 1}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bitmap.Contains(c.marks.grid()), c.contained) << c.marks.grid().toString();
}

TEST_F(LayeredBitmap, CountsTilesByKindLayerAndFilter)
{
    LayeredBitmapEx bitmap(hx::Point(6, 6));
    put(bitmap, 0, 0, SINGLE_COLOR);
    put(bitmap, 1, 0, PALETTE_4);
    put(bitmap, 1, 0, PALETTE_4);
    put(bitmap, 4, 4, SINGLE_COLOR);
    put(bitmap, 0, 0, TRUE_COLOR);
    put(bitmap, 2, 1, TRUE_COLOR);
    put(bitmap, 3, 3, DCT);
    put(bitmap, 5, 5, REFERENCE);
    const hx::Rect all(0, 0, 6, 6);

    EXPECT_EQ(bitmap.GetNumberTiles(all, SINGLE_COLOR, TRUE_COLOR), 3) << "the palette layer only";
    EXPECT_EQ(bitmap.GetNumberTiles(all, PALETTE_2, TRUE_COLOR), 1);
    EXPECT_EQ(bitmap.GetNumberTiles(all, TRUE_COLOR, DCT), 2);
    EXPECT_EQ(bitmap.GetNumberTiles(all, SINGLE_COLOR, static_cast<COLOR_GROUP>(8)), 7);
    EXPECT_EQ(bitmap.GetNumberTiles(hx::Rect(0, 0, 3, 3), SINGLE_COLOR, static_cast<COLOR_GROUP>(8)), 4);

    // positions, not tiles: (0, 0) holds two
    EXPECT_EQ(bitmap.GetNumberTiles(all, LAYER_PALETTE, LAYER_NONE, nullptr, nullptr), 6);
    EXPECT_EQ(bitmap.GetNumberTiles(all, LAYER_PALETTE, LAYER_DCT, nullptr, nullptr), 4);
    const hx::StatBitArray pending = grid(3, 6, {{0, 0}, {2, 1}, {1, 5}});
    EXPECT_EQ(bitmap.GetNumberTiles(all, LAYER_PALETTE, LAYER_NONE, &pending, nullptr), 2)
        << "(3, 3) lies outside the pending grid";
    const hx::StatBitArray coarse = grid(2, 2, {{1, 1}});
    EXPECT_EQ(bitmap.GetNumberTiles(all, LAYER_PALETTE, LAYER_NONE, nullptr, &coarse), 3);

    hx::Region region(hx::Rect(0, 0, 2, 1));
    region.AddRect(hx::Rect(3, 3, 6, 6));
    EXPECT_EQ(bitmap.GetNumberTiles(region, LAYER_PALETTE, LAYER_NONE), 5);
    EXPECT_EQ(bitmap.GetNumberTiles(region, LAYER_DCT, LAYER_REFERENCE), 1);
}

TEST_F(LayeredBitmap, TheFilterClearsAndMarksOnlyActivePositions)
{
    LayeredBitmapEx bitmap(hx::Point(7, 4));
    for (int32_t x = 0; x < 7; ++x)
        put(bitmap, x, 0, TRUE_COLOR);
    put(bitmap, 6, 3, TRUE_COLOR);
    // the coarse bit (2, 0) covers the tiles 6 ... 8 of rows 0 ... 2
    const hx::StatBitArray coarse = grid(3, 2, {{0, 0}, {2, 0}});
    const hx::StatBitArray pendingAtStart = grid(7, 3, {{0, 0}, {1, 0}, {4, 0}, {6, 0}, {5, 1}});

    const struct {
        hx::Point position;
        bool active;
    } cases[] = {
        {{0, 0}, true},   // pending, coarse, tile
        {{1, 0}, true},
        {{2, 0}, false},  // not pending
        {{4, 0}, false},  // coarse block (1, 0) not set
        {{6, 0}, true},
        {{5, 1}, false},  // no tile
        {{6, 3}, false},  // outside the pending grid
        {{9, 9}, false},  // outside the bitmap
    };
    hx::StatBitArray pending = pendingAtStart;
    hx::StatBitArray sent(hx::Point(7, 4));
    for (const auto& c : cases)
        EXPECT_EQ(bitmap.isTileAllowed(c.position, LAYER_TRUECOLOR, &pending, true, &coarse, &sent), c.active)
            << c.position.x << "," << c.position.y;
    EXPECT_TRUE(sent.grid().equals(grid(7, 4, {{0, 0}, {1, 0}, {6, 0}}).grid()));
    EXPECT_TRUE(pending.grid().equals(grid(7, 3, {{4, 0}, {5, 1}}).grid()));

    // without clearing, and with no grids every position holding a tile is active
    pending = pendingAtStart;
    EXPECT_TRUE(bitmap.isTileAllowed(hx::Point(0, 0), LAYER_TRUECOLOR, &pending, false, nullptr, nullptr));
    EXPECT_EQ(pending.count(), 5);
    EXPECT_TRUE(bitmap.isTileAllowed(hx::Point(6, 3), LAYER_TRUECOLOR, nullptr, true, nullptr, nullptr));
    EXPECT_FALSE(bitmap.isTileAllowed(hx::Point(6, 3), LAYER_DCT, nullptr, true, nullptr, nullptr));

    // the web form's filter needs no tile; the sent grid is marked where it reaches
    const hx::StatBitArray mask = grid(6, 6, {{2, 2}, {4, 4}, {0, 1}});
    hx::StatBitArray webSent(hx::Point(3, 3));
    EXPECT_TRUE(LayeredBitmapEx::isTileAllowed(hx::Point(2, 2), &mask.grid(), &coarse, &webSent));
    EXPECT_FALSE(LayeredBitmapEx::isTileAllowed(hx::Point(1, 2), &mask.grid(), nullptr, &webSent));
    EXPECT_FALSE(LayeredBitmapEx::isTileAllowed(hx::Point(4, 4), &mask.grid(), &coarse, &webSent));
    EXPECT_FALSE(LayeredBitmapEx::isTileAllowed(hx::Point(7, 7), &mask.grid(), nullptr, &webSent));
    EXPECT_TRUE(LayeredBitmapEx::isTileAllowed(hx::Point(4, 4), &mask.grid(), nullptr, &webSent));
    EXPECT_TRUE(LayeredBitmapEx::isTileAllowed(hx::Point(0, 1), nullptr, nullptr, &webSent));
    EXPECT_TRUE(webSent.grid().equals(grid(3, 3, {{2, 2}, {0, 1}}).grid()));
}

TEST_F(LayeredBitmap, RegionsOfTheTilesOfALayer)
{
    LayeredBitmapEx bitmap(hx::Point(5, 4));
    for (const hx::Point p : {hx::Point(0, 0), hx::Point(1, 0), hx::Point(3, 0), hx::Point(2, 2), hx::Point(4, 3)})
        put(bitmap, p.x, p.y, DCT);

    hx::Region defined;
    bitmap.GetDefinedRegion(hx::Rect(0, 0, 5, 4), LAYER_DCT, defined);
    hx::StatBitArray expected = grid(5, 4, {{0, 0}, {1, 0}, {3, 0}, {2, 2}, {4, 3}});
    EXPECT_TRUE(expected.grid().equals(defined));
    hx::Region part;
    bitmap.GetDefinedRegion(hx::Rect(1, 0, 3, 3), LAYER_DCT, part);
    EXPECT_TRUE(part.equals(hx::Region(hx::Rect(1, 0, 2, 1)).Union(hx::Region(hx::Rect(2, 2, 3, 3)))));

    // the rows down to the one in which the count reaches n
    const hx::Rect rect(0, 0, 5, 4);
    const struct {
        int n;
        hx::Rect top;
        int count;
    } cases[] = {
        {1, {0, 0, 5, 1}, 3}, {3, {0, 0, 5, 1}, 3}, {4, {0, 0, 5, 3}, 4}, {5, {0, 0, 5, 4}, 5}, {9, {0, 0, 5, 4}, 5},
    };
    for (const auto& c : cases) {
        const auto [top, count] = bitmap.GetRectWithNumberTiles(rect, LAYER_DCT, LAYER_REFERENCE, c.n);
        EXPECT_EQ(top.bottom, c.top.bottom) << "n = " << c.n;
        EXPECT_EQ(count, c.count) << "n = " << c.n;
    }
}

// A peer chooses the extents it sends: a grid never grows past 1024 tiles per side, and a
// refused size allocates nothing.
TEST_F(LayeredBitmap, GridsAreCappedAt1024TilesPerSide)
{
    EXPECT_EQ(LayeredBitmapEx::kMaxPixelsPerSide, 16384);
    LayeredBitmapEx tooWide(hx::Point(1025, 1));
    EXPECT_EQ(tooWide.size(), hx::Point(0, 0));

    LayeredBitmapEx bitmap(hx::Point(2, 2));
    MicroTile* kept = put(bitmap, 1, 1, TRUE_COLOR);
    const struct {
        const char* what;
        std::function<hx::ErrorID()> call;
        hx::ErrorID result;
    } cases[] = {
        {"resize wider", [&] { return bitmap.Resize(hx::Point(1025, 2)); }, hx::hx_OutOfRessource},
        {"resize taller", [&] { return bitmap.Resize(hx::Point(2, 1 << 30)); }, hx::hx_OutOfRessource},
        {"resize negative", [&] { return bitmap.Resize(hx::Point(-1, 2)); }, hx::hx_WrongParameter},
        {"allocate", [&] { return bitmap.Allocate(LAYER_DCT, hx::Point(1, 1025)); }, hx::hx_OutOfRessource},
        {"rectangle", [&] { return bitmap.PreserveWorkSize(hx::Rect(1000, 0, 1025, 1), LAYER_DCT); },
         hx::hx_OutOfRessource},
        {"size", [&] { return bitmap.PreserveWorkSize(hx::Point(3, 4096), LAYER_REFERENCE); }, hx::hx_OutOfRessource},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(bitmap.size(), hx::Point(2, 2)) << c.what;
        EXPECT_FALSE(bitmap.hasLayer(LAYER_DCT)) << c.what;
        EXPECT_FALSE(bitmap.hasLayer(LAYER_REFERENCE)) << c.what;
        EXPECT_EQ(bitmap.GetTile(hx::Point(1, 1), LAYER_TRUECOLOR), kept) << c.what;
    }

    ASSERT_EQ(bitmap.PreserveWorkSize(hx::Rect(1023, 1023, 1024, 1024), LAYER_NONE), hx::NoError);
    EXPECT_EQ(bitmap.size(), hx::Point(1024, 1024));
    EXPECT_EQ(bitmap.GetTile(hx::Point(1, 1), LAYER_TRUECOLOR), kept);

    const struct {
        hx::Rect box;
        hx::ErrorID result;
    } regions[] = {
        {{0, 0, 1024, 1024}, hx::NoError},
        {{1023, 5, 1025, 6}, hx::hx_OutOfRessource},
        {{0, 1000, 1, 1 << 20}, hx::hx_OutOfRessource},
        {{-1, 0, 3, 3}, hx::hx_WrongParameter},
        {{0, 0, 0, 0}, hx::NoError},
    };
    for (const auto& c : regions)
        EXPECT_EQ(LayeredBitmapEx::checkTileRegion(hx::Region(c.box)), c.result)
            << c.box.left << "," << c.box.top << " " << c.box.right << "," << c.box.bottom;
}
