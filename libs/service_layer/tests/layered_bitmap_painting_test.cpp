// What a layered bitmap does with its tiles: palette updates, moving tiles between bitmaps,
// copies, comparison and hashes, changes against the reference layer, and painting into a
// picture through the target's clip region and origin.
#include "bitmap_compression/LayeredBitmapEx.h"

#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/Crc.h"
#include "support/ByteLists.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace service::bmp_processing;

namespace {

// Slots in the chunks held minus the free ones gives the tiles now alive. The pool belongs to the
// tile kind and not to a bitmap, so a caller takes a baseline first and compares against that, not
// against zero.
template <class Kind> int tilesInUse()
{
    const auto& pool = Kind::pool();
    return pool.chunksHeld() * pool.elementsPerChunk() - pool.freeSlots();
}

// A 4-colour palette tile of the indices given first, the last one repeated to 256 pixels,
// its colours taken from the bitmap's palette.
MicroTile* paletteTileOf(const LayeredBitmapEx& bitmap, std::vector<uint8_t> head)
{
    // The head must hold at least one index, since back() of an empty vector is undefined. {9,
    // 253, 5} gives pixel 0 index 9, pixel 1 index 253 and pixels 2 to 255 index 5.
    head.resize(kTilePixels, head.back());
    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(PALETTE_4));
    hx::mem::MemoryAtomList in = test_support::listOf(head);
    // Indices get local entries in the order they first appear, so {9, 253, 5} puts 9 at local
    // entry 0 and 5 at local entry 1. Index 253 is the transparent one and takes local entry 3,
    // which reads as TRANSPARENT_STAMP.
    EXPECT_EQ(tile->deserialize(in, bitmap.palette()), hx::NoError);
    return tile;
}

// The tile stores a copy of the colour beside the index, so the bitmap's palette has to be filled
// before this is called. The index is not checked against the palette's size.
MicroTile* singleTile(const LayeredBitmapEx& bitmap, uint8_t index)
{
    auto* tile = static_cast<SingleColorTile*>(MicroTile::Create(SINGLE_COLOR));
    tile->setEntry(index, bitmap.palette()[index]);
    return tile;
}

// A true-colour tile whose pixels are given by their position inside the tile.
MicroTile* trueTile(const std::function<uint32_t(int x, int y)>& pixel)
{
    auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x)
            tile->setPixel(y * kTileSide + x, pixel(x, y));
    return tile;
}

MicroTile* flatTile(uint32_t color)
{
    return trueTile([color](int, int) { return color; });
}

// The tile's type picks the layer, so palette and single-colour tiles share LAYER_PALETTE and can
// lie over a true-colour tile at the same position. The grid owns the tile from here on: the
// returned pointer serves to identify it later and dangles once that tile is replaced or its
// bitmap is gone.
MicroTile* place(LayeredBitmapEx& bitmap, int32_t x, int32_t y, MicroTile* tile)
{
    EXPECT_EQ(bitmap.SetTile(hx::Point(x, y), ColorGroupToLayer[tile->GetType()], tile), hx::NoError);
    return tile;
}

MicroTile* tileAt(const LayeredBitmapEx& bitmap, int32_t x, int32_t y, LAYER layer)
{
    return bitmap.GetTile(hx::Point(x, y), layer);
}

// One bit stands for one tile position, not for a pixel, and Update reads the positions in the
// coordinates of the source bitmap.
hx::BitArray positionMask(int32_t w, int32_t h, std::initializer_list<hx::Point> set)
{
    hx::BitArray mask(hx::Point(w, h));
    for (const hx::Point& p : set)
        mask.Set(p.x, p.y);
    return mask;
}

hx::BitArray everyPosition(int32_t w, int32_t h)
{
    hx::BitArray mask(hx::Point(w, h));
    mask.Set(hx::Rect(0, 0, w, h));
    return mask;
}

// Tile colours write the palette table and are also reread by the tiles, unlike mTableColors,
// which changes the table alone. That makes them the plain way to give a new bitmap its palette.
PaletteUpdate colours(std::initializer_list<std::pair<const uint32_t, uint32_t>> tileColors)
{
    PaletteUpdate update;
    update.mTileColors = tileColors;
    return update;
}

// Anything but a single-colour tile is cast to a 4-colour palette tile unchecked, so no other kind
// may be passed. The local entry counts inside the tile and is ignored for a single colour.
uint32_t colorOf(const MicroTile* tile, unsigned local = 0)
{
    if (tile->GetType() == SINGLE_COLOR)
        return static_cast<const SingleColorTile*>(tile)->color();
    return static_cast<const PaletteTile<PALETTE_4>*>(tile)->color(local);
}

} // namespace

// ---- palette

TEST(LayeredBitmapPalette, TableColoursAloneLeaveTheTilesAndAMoveRemapsEveryPaletteTile)
{
    // The palette is set before the tiles are made because the tile helpers copy their colours
    // from it. The second tile of index 5 sits at the last grid position, so a walk that stops
    // early would leave it behind.
    LayeredBitmapEx bitmap(hx::Point(3, 2));
    ASSERT_EQ(bitmap.UpdatePalette(colours({{2, 0x002222}, {5, 0x005555}, {9, 0x009999}})), hx::NoError);
    MicroTile* single = place(bitmap, 0, 0, singleTile(bitmap, 5));
    MicroTile* far = place(bitmap, 2, 1, singleTile(bitmap, 5));
    MicroTile* palette = place(bitmap, 1, 1, paletteTileOf(bitmap, {9, 253, 5}));
    ASSERT_EQ(colorOf(palette, 1), 0x005555u);

    // Table and tiles disagree after this step: entry 5 reads 0x00f0f0 while the tiles of index 5
    // keep 0x005555. The merge below must therefore take its colour from entry 2 and not from what
    // either side holds for 5.
    PaletteUpdate tableOnly;
    tableOnly.mTableColors = {{5, 0x00f0f0}};
    ASSERT_EQ(bitmap.UpdatePalette(tableOnly), hx::NoError);
    EXPECT_EQ(bitmap.palette()[5], 0x00f0f0u);
    EXPECT_EQ(colorOf(single), 0x005555u) << "the table changed, the tiles did not";
    EXPECT_EQ(colorOf(palette, 1), 0x005555u);

    // Entry 5 merges into entry 2: every tile of index 5, wherever it lies, shows entry 2.
    PaletteUpdate merge;
    // A move is written as the merged index, then the index that is kept. Entry 5 takes the colour
    // of entry 2, and tiles change both their stored index and their colour.
    merge.mMoves = {{5, 2}};
    ASSERT_EQ(bitmap.UpdatePalette(merge), hx::NoError);
    EXPECT_EQ(bitmap.palette()[5], 0x002222u);
    for (const MicroTile* tile : {single, far})
        EXPECT_EQ(static_cast<const SingleColorTile*>(tile)->paletteIndex(), 2u);
    const auto* moved = static_cast<const PaletteTile<PALETTE_4>*>(palette);
    EXPECT_EQ(moved->paletteIndex(0), 9u);
    EXPECT_EQ(moved->paletteIndex(1), 2u);
    EXPECT_EQ(moved->color(1), 0x002222u);
    // Local entry 3 is the transparent one and has no palette index to remap, so a move must leave
    // its stamp alone.
    EXPECT_EQ(moved->color(3), TRANSPARENT_STAMP);

    // Tile colours without a move are reread by every tile.
    ASSERT_EQ(bitmap.UpdatePalette(colours({{2, 0x00abcd}})), hx::NoError);
    // This tile was made with index 5 and follows entry 2 now, which shows that the merge changed
    // its index for good and not just its colour at that moment.
    EXPECT_EQ(colorOf(far), 0x00abcdu);
    EXPECT_EQ(moved->color(1), 0x00abcdu);
    EXPECT_EQ(moved->color(0), 0x009999u);
}

TEST(LayeredBitmapPalette, MovesApplyInListOrderBeforeTheColourMaps)
{
    LayeredBitmapEx bitmap(hx::Point(1, 1));
    ASSERT_EQ(bitmap.UpdatePalette(colours({{1, 0x11}, {2, 0x22}, {3, 0x33}})), hx::NoError);
    PaletteUpdate update;
    // Entry 1 takes 0x22 from entry 2, then entry 3 takes 0x22 from entry 1. Moves applied at the
    // same time would give entry 3 the old 0x11, and colour maps applied first would carry 0x99
    // into entries 1 and 3.
    update.mMoves = {{1, 2}, {3, 1}};
    update.mTableColors = {{4, 0x44}, {2, 0x99}};
    update.mTileColors = {{4, 0x55}};
    ASSERT_EQ(bitmap.UpdatePalette(update), hx::NoError);
    EXPECT_EQ(bitmap.palette()[1], 0x22u);
    EXPECT_EQ(bitmap.palette()[3], 0x22u) << "the second move reads what the first wrote";
    EXPECT_EQ(bitmap.palette()[2], 0x99u);
    EXPECT_EQ(bitmap.palette()[4], 0x55u) << "the tile colours come last";
}

TEST(LayeredBitmapPalette, AnIndexOutsideThePaletteRefusesTheWholeUpdate)
{
    struct Case {
        const char* what;
        std::function<void(PaletteUpdate&)> spoil;
    };
    // 255 is the first index refused, as 254 is still a usable entry. Each case adds one bad index
    // to an update that is otherwise valid, once for either side of a move and once for either
    // colour map.
    const Case cases[] = {
        {"merged index 255", [](PaletteUpdate& u) { u.mMoves.push_back({255, 1}); }},
        {"keeping index 255", [](PaletteUpdate& u) { u.mMoves.push_back({1, 255}); }},
        {"table colour at 255", [](PaletteUpdate& u) { u.mTableColors[255] = 0x1; }},
        {"tile colour far out", [](PaletteUpdate& u) { u.mTileColors[100000] = 0x1; }},
    };
    for (const Case& c : cases) {
        LayeredBitmapEx bitmap(hx::Point(1, 1));
        ASSERT_EQ(bitmap.UpdatePalette(colours({{1, 0x000011}, {7, 0x000077}})), hx::NoError);
        MicroTile* tile = place(bitmap, 0, 0, singleTile(bitmap, 7));
        PaletteUpdate update;
        // These parts are valid and would visibly change the table and the tile. The bad moves are
        // appended after this good one, so the lists have to be checked to their end before
        // anything is applied.
        update.mMoves = {{7, 1}};
        update.mTableColors = {{3, 0x333333}};
        update.mTileColors = {{1, 0x111111}};
        c.spoil(update);
        const std::vector<uint32_t> before = bitmap.palette();
        EXPECT_EQ(bitmap.UpdatePalette(update), hx::hx_WrongParameter) << c.what;
        EXPECT_EQ(bitmap.palette(), before) << c.what;
        EXPECT_EQ(static_cast<SingleColorTile*>(tile)->paletteIndex(), 7u) << c.what;
        EXPECT_EQ(colorOf(tile), 0x000077u) << c.what;
    }
}

TEST(LayeredBitmapPalette, TheCurrentPaletteListsSetEntriesAndKeepsWhatTheUpdateNamesAlready)
{
    LayeredBitmapEx bitmap(hx::Point(1, 1));
    ASSERT_EQ(bitmap.UpdatePalette(colours({{0, 0x000001}, {3, 0x333333}, {254, 0xfefefe}})), hx::NoError);
    PaletteUpdate current = colours({{3, 0x0000aa}});
    bitmap.GetCurrentPalette(current);
    // Entries 0 and 254 are the two ends of the palette. Entry 3 was named beforehand with
    // 0x0000aa, and the bitmap's own 0x333333 does not overwrite it.
    const PaletteUpdate::ColorMap expected{{0, 0x000001}, {3, 0x0000aa}, {254, 0xfefefe}};
    EXPECT_EQ(current.mTileColors, expected);
    EXPECT_TRUE(current.mTableColors.empty());

    // A receiver starting from nothing gets the same palette from it.
    LayeredBitmapEx receiver(hx::Point(1, 1));
    // The colours are listed as tile colours, so an update built this way brings both the
    // receiver's table and the tiles it may already hold up to date.
    PaletteUpdate whole;
    bitmap.GetCurrentPalette(whole);
    ASSERT_EQ(receiver.UpdatePalette(whole), hx::NoError);
    EXPECT_EQ(receiver.palette(), bitmap.palette());
}

// ---- moving tiles

TEST(LayeredBitmapMoving, UpdateMovesTheMarkedTilesIntoTheGrownTargetAndReleasesThoseReplaced)
{
    // Both kinds are counted together because the source carries tiles on two layers, and the
    // pools may already hold tiles from elsewhere in the process.
    const int live = tilesInUse<TrueColorTile>() + tilesInUse<SingleColorTile>();
    LayeredBitmapEx source(hx::Point(3, 2));
    MicroTile* tiles[3][2];
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            tiles[x][y] = place(source, x, y, flatTile(0x10 * x + y));
    // These lie at positions that also have a true-colour tile, so the move has to take both
    // layers of a marked position along.
    MicroTile* single00 = place(source, 0, 0, singleTile(source, 0));
    MicroTile* single21 = place(source, 2, 1, singleTile(source, 0));
    LayeredBitmapEx target(hx::Point(3, 3));
    MicroTile* kept = place(target, 0, 0, flatTile(1));
    // This is the tile to be replaced: source position (1, 1) with offset (1, 1) lands on (2, 2).
    place(target, 2, 2, flatTile(2));
    // Six true-colour and two single-colour tiles in the source plus two in the target make ten.
    ASSERT_EQ(tilesInUse<TrueColorTile>() + tilesInUse<SingleColorTile>(), live + 10);

    const hx::BitArray mask = positionMask(3, 2, {{0, 0}, {1, 1}, {2, 1}});
    ASSERT_EQ(target.Update(hx::Point(1, 1), source, hx::Rect(0, 0, 3, 2), LAYER_PALETTE, LAYER_NONE, mask),
              hx::NoError);
    // The offset (1, 1) plus the 3 x 2 source needs 4 x 3 tiles. The width grows from 3 to 4, the
    // height of 3 is enough already.
    EXPECT_EQ(target.size(), hx::Point(4, 3));
    EXPECT_EQ(tileAt(target, 1, 1, LAYER_TRUECOLOR), tiles[0][0]) << "tiles move, they are not copied";
    EXPECT_EQ(tileAt(target, 2, 2, LAYER_TRUECOLOR), tiles[1][1]);
    EXPECT_EQ(tileAt(target, 3, 2, LAYER_TRUECOLOR), tiles[2][1]);
    EXPECT_EQ(tileAt(target, 0, 0, LAYER_TRUECOLOR), kept);
    EXPECT_EQ(tileAt(target, 1, 1, LAYER_PALETTE), single00);
    EXPECT_EQ(tileAt(target, 3, 2, LAYER_PALETTE), single21);
    // Source position (1, 1) had no palette tile, so its target stays without one although its
    // true-colour tile moved.
    EXPECT_EQ(tileAt(target, 2, 2, LAYER_PALETTE), nullptr);
    for (const hx::Point& p : {hx::Point(0, 0), hx::Point(1, 1), hx::Point(2, 1)})
        EXPECT_EQ(source.GetTile(p, LAYER_TRUECOLOR), nullptr);
    EXPECT_EQ(tileAt(source, 1, 0, LAYER_TRUECOLOR), tiles[1][0]) << "not marked";
    EXPECT_EQ(tileAt(source, 0, 1, LAYER_TRUECOLOR), tiles[0][1]);
    // Moving changes no count; ten minus the one replaced at (2, 2) leaves nine.
    EXPECT_EQ(tilesInUse<TrueColorTile>() + tilesInUse<SingleColorTile>(), live + 9)
        << "the tile the move replaced went back to its pool";
}

TEST(LayeredBitmapMoving, ALayerTheSourceLacksIsEmptiedAtTheMarkedTargetsOnly)
{
    LayeredBitmapEx target(hx::Point(2, 1));
    place(target, 0, 0, flatTile(1));
    MicroTile* unmarked = place(target, 1, 0, flatTile(2));
    LayeredBitmapEx source(hx::Point(2, 1));
    MicroTile* single = place(source, 1, 0, singleTile(source, 0));

    // The mask marks (0, 0), where the source has neither a true-colour layer nor a palette tile.
    // The target loses its tile there, since an update makes marked positions match the source,
    // absence included.
    ASSERT_EQ(target.Update(hx::Point(), source, hx::Rect(0, 0, 2, 1), LAYER_PALETTE, LAYER_NONE,
                            positionMask(2, 1, {{0, 0}})),
              hx::NoError);
    EXPECT_EQ(tileAt(target, 0, 0, LAYER_TRUECOLOR), nullptr);
    EXPECT_EQ(tileAt(target, 1, 0, LAYER_TRUECOLOR), unmarked);
    EXPECT_FALSE(target.hasLayer(LAYER_PALETTE)) << "an empty position allocates no layer";
    EXPECT_EQ(tileAt(source, 1, 0, LAYER_PALETTE), single);

    // The layer range limits what moves.
    ASSERT_EQ(target.Update(hx::Point(), source, hx::Rect(0, 0, 2, 1), LAYER_TRUECOLOR, LAYER_NONE, everyPosition(2, 1)),
              hx::NoError);
    // Starting the range at the true-colour layer leaves the palette layer out. The marked
    // position (1, 0) is emptied on one layer while the source's palette tile there stays where it
    // was.
    EXPECT_EQ(tileAt(target, 1, 0, LAYER_TRUECOLOR), nullptr);
    EXPECT_EQ(tileAt(source, 1, 0, LAYER_PALETTE), single);
}

TEST(LayeredBitmapMoving, RectanglesAreCutToTheSourceAndTargetsOutsideTheCapMoveNothing)
{
    struct Case {
        const char* what;
        hx::Point offset;
        hx::Rect rect;
        hx::ErrorID result;
        bool moved;
    };
    // The lone tile lies at (1, 1), so with offset -1 it would land inside the grid; the call is
    // still refused because the rectangle's left column would not. With offset 1023 the second
    // column would make the grid 1025 wide, past the 1024 allowed. A rectangle that is empty after
    // cutting is a success that does nothing, not an error.
    const Case cases[] = {
        {"reaching past the source", {0, 0}, {-5, -5, 100, 100}, hx::NoError, true},
        {"left of the grid", {-1, 0}, {0, 0, 2, 2}, hx::hx_WrongParameter, false},
        {"past 1024 tiles", {1023, 0}, {0, 0, 2, 2}, hx::hx_OutOfRessource, false},
        {"past the coordinate range", {INT32_MAX, INT32_MAX}, {0, 0, 2, 2}, hx::hx_OutOfRessource, false},
        {"wholly outside the source", {0, 0}, {5, 5, 9, 9}, hx::NoError, false},
    };
    for (const Case& c : cases) {
        LayeredBitmapEx source(hx::Point(2, 2));
        MicroTile* tile = place(source, 1, 1, flatTile(7));
        LayeredBitmapEx target(hx::Point(1, 1));
        EXPECT_EQ(target.Update(c.offset, source, c.rect, LAYER_PALETTE, LAYER_NONE, everyPosition(2, 2)), c.result) << c.what;
        EXPECT_EQ(tileAt(source, 1, 1, LAYER_TRUECOLOR) == nullptr, c.moved) << c.what;
        // When nothing moved the target is still 1 x 1, so this asks for a position outside its
        // grid. GetTile has to answer such a position without reading past its array.
        EXPECT_EQ(tileAt(target, 1, 1, LAYER_TRUECOLOR) == tile, c.moved) << c.what;
        if (!c.moved) {
            // A refused or empty move must not have grown the target first, so the checks have to
            // come before the resize.
            EXPECT_EQ(target.size(), hx::Point(1, 1)) << c.what;
        }
    }

    // A region is checked whole: the row whose target would lie above the grid keeps the other
    // row from moving too.
    LayeredBitmapEx source(hx::Point(2, 2));
    place(source, 0, 0, flatTile(1));
    MicroTile* second = place(source, 0, 1, flatTile(2));
    LayeredBitmapEx target(hx::Point(2, 2));
    // The two rectangles differ in width, so the region cannot collapse into one and really holds
    // two rows. With offset (0, -1) the first row would go to y = -1 and the second to a valid y =
    // 0.
    hx::Region rows(hx::Rect(0, 0, 1, 1));
    rows.AddRect(hx::Rect(0, 1, 2, 2));
    EXPECT_EQ(target.Update(hx::Point(0, -1), source, rows, LAYER_PALETTE, LAYER_NONE, everyPosition(2, 2)),
              hx::hx_WrongParameter);
    EXPECT_EQ(tileAt(source, 0, 1, LAYER_TRUECOLOR), second);
    EXPECT_EQ(target.Update(hx::Point(0, 0), target, rows, LAYER_PALETTE, LAYER_NONE, everyPosition(2, 2)),
              hx::hx_WrongParameter)
        << "a bitmap is no source of its own";
}

// ---- copies, comparison, hashes

TEST(LayeredBitmapCopies, CloneCopiesTheRectangleToTheOriginAndKeepsPositionsWithoutASourceTile)
{
    LayeredBitmapEx source(hx::Point(3, 3));
    MicroTile* original = place(source, 1, 1, flatTile(0x11));
    place(source, 2, 1, flatTile(0x21));
    place(source, 2, 2, flatTile(0x22));
    place(source, 1, 2, singleTile(source, 4));
    LayeredBitmapEx copy(hx::Point(2, 1));
    // This tile is replaced by the copy of source tile (1, 1), while the one placed next survives:
    // its layer has no source tile at (2, 1). Clone keeps such a position where Update would empty
    // it.
    place(copy, 0, 0, flatTile(0xff));
    MicroTile* kept = place(copy, 1, 0, singleTile(copy, 9));

    // The rectangle reaches past the source: the part inside is copied.
    ASSERT_EQ(copy.Clone(source, hx::Rect(1, 1, 40, 40)), hx::NoError);
    // Cut to the 3 x 3 source, the rectangle covers (1, 1) to (2, 2), and its corner goes to (0,
    // 0). The copy thus grows from 2 x 1 to 2 x 2.
    EXPECT_EQ(copy.size(), hx::Point(2, 2));
    const MicroTile* copied = tileAt(copy, 0, 0, LAYER_TRUECOLOR);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, original);
    EXPECT_TRUE(copied->equals(*original, TileMask::g_allSet));
    EXPECT_EQ(tileAt(source, 1, 1, LAYER_TRUECOLOR), original) << "the source keeps its tiles";
    EXPECT_TRUE(tileAt(copy, 1, 0, LAYER_TRUECOLOR)->equals(*tileAt(source, 2, 1, LAYER_TRUECOLOR), TileMask::g_allSet));
    EXPECT_TRUE(tileAt(copy, 1, 1, LAYER_TRUECOLOR)->equals(*tileAt(source, 2, 2, LAYER_TRUECOLOR), TileMask::g_allSet));
    EXPECT_NE(tileAt(copy, 0, 1, LAYER_PALETTE), nullptr);
    EXPECT_EQ(tileAt(copy, 1, 0, LAYER_PALETTE), kept);
    EXPECT_EQ(tileAt(copy, 1, 1, LAYER_PALETTE), nullptr);
    // Positions are measured from the rectangle's own left edge. Source column 0 would land at
    // column 2147483648, which is past the size cap and past what int32_t can hold, so the call
    // fails instead of wrapping round.
    EXPECT_EQ(copy.Clone(source, hx::Rect(INT32_MIN, 0, 1, 1)), hx::hx_OutOfRessource);
}

TEST(LayeredBitmapCopies, EqualsComparesEveryPositionOfTheLayerRange)
{
    // The grids start as 2 wide and 3 high with equal palettes, and make changes one or both of
    // them. The range runs from LAYER_PALETTE up to but not including the layer in to.
    struct Case {
        const char* what;
        std::function<void(LayeredBitmapEx& a, LayeredBitmapEx& b)> make;
        LAYER to;
        bool equal;
    };
    // The 3 x 2 grid has as many tiles as the 2 x 3 one, so comparing tile counts would not tell
    // them apart.
    const Case cases[] = {
        {"different sizes", [](LayeredBitmapEx&, LayeredBitmapEx& b) { b.Resize(hx::Point(3, 2)); }, LAYER_NONE, false},
        {"empty grids", [](LayeredBitmapEx& a, LayeredBitmapEx& b) {
             a.Resize(hx::Point());
             b.Resize(hx::Point());
         }, LAYER_NONE, true},
        {"a layer one side lacks is empty on the other", [](LayeredBitmapEx& a, LayeredBitmapEx&) {
             // An allocated layer without tiles means the same as no layer, so allocation alone
             // must not make two bitmaps differ.
             a.Allocate(LAYER_TRUECOLOR, a.size());
         }, LAYER_NONE, true},
        {"the lacking layer matches, another position does not", [](LayeredBitmapEx& a, LayeredBitmapEx& b) {
             // The true-colour layers match as empty against missing. That match must not end the
             // comparison, because the palette layers still differ at (0, 0).
             a.Allocate(LAYER_TRUECOLOR, a.size());
             place(a, 0, 0, singleTile(a, 1));
             place(b, 0, 0, singleTile(b, 2));
         }, LAYER_NONE, false},
        {"a tile where the other side lacks the layer", [](LayeredBitmapEx& a, LayeredBitmapEx&) {
             // (1, 2) is the last position of the grid, and a black tile is still a tile, not an
             // empty position.
             place(a, 1, 2, flatTile(0));
         }, LAYER_NONE, false},
        {"a tile against an empty position", [](LayeredBitmapEx& a, LayeredBitmapEx& b) {
             place(a, 1, 2, flatTile(0));
             b.Allocate(LAYER_TRUECOLOR, b.size());
         }, LAYER_NONE, false},
        {"true-colour tiles one pixel apart", [](LayeredBitmapEx& a, LayeredBitmapEx& b) {
             place(a, 1, 1, flatTile(5));
             place(b, 1, 1, trueTile([](int x, int y) { return x == 9 && y == 3 ? 6u : 5u; }));
         }, LAYER_NONE, false},
        {"the difference outside the range", [](LayeredBitmapEx& a, LayeredBitmapEx& b) {
             // With LAYER_TRUECOLOR as the excluded end of the range, the palette layer alone is
             // compared and these differing tiles are not looked at.
             place(a, 1, 1, flatTile(5));
             place(b, 1, 1, flatTile(6));
         }, LAYER_TRUECOLOR, true},
        {"equal tiles", [](LayeredBitmapEx& a, LayeredBitmapEx& b) {
             place(a, 1, 1, flatTile(5));
             place(b, 1, 1, flatTile(5));
             place(a, 0, 2, singleTile(a, 1));
             place(b, 0, 2, singleTile(b, 1));
         }, LAYER_NONE, true},
    };
    for (const Case& c : cases) {
        LayeredBitmapEx a(hx::Point(2, 3));
        LayeredBitmapEx b(hx::Point(2, 3));
        ASSERT_EQ(a.UpdatePalette(colours({{1, 0x111111}, {2, 0x222222}})), hx::NoError);
        ASSERT_EQ(b.UpdatePalette(colours({{1, 0x111111}, {2, 0x222222}})), hx::NoError);
        c.make(a, b);
        EXPECT_EQ(a.equals(b, LAYER_PALETTE, c.to), c.equal) << c.what;
        // Several cases put a tile or a layer on one side only, so the answer is asked for from
        // both sides.
        EXPECT_EQ(b.equals(a, LAYER_PALETTE, c.to), c.equal) << c.what << ", other way round";
    }
}

TEST(LayeredBitmapCopies, HashesChainTheLayersTilesInScanOrderInsideTheGrid)
{
    LayeredBitmapEx bitmap(hx::Point(3, 2));
    // Without a true-colour array no tile reaches the checksum, and its value stays 0.
    EXPECT_EQ(bitmap.GetHash(LAYER_TRUECOLOR, hx::Region(hx::Rect(0, 0, 3, 2))), 0) << "no array";
    const MicroTile* first = place(bitmap, 0, 0, flatTile(0x000102));
    const MicroTile* second = place(bitmap, 2, 0, trueTile([](int x, int y) { return uint32_t(x * 16 + y); }));
    const MicroTile* third = place(bitmap, 1, 1, flatTile(0x0a0b0c));
    // The expected value is built by feeding one running checksum tile by tile. Positions and gaps
    // add nothing to it, so the order of the tiles is what ties the hash to the layout.
    const auto chain = [](std::initializer_list<const MicroTile*> tiles) {
        hx::Crc16 crc;
        for (const MicroTile* tile : tiles)
            tile->UpdateHash(crc);
        return crc.value();
    };
    const uint16_t whole = chain({first, second, third});
    ASSERT_NE(whole, chain({second, first, third})) << "the order must show in the hash";
    EXPECT_EQ(bitmap.GetHash(LAYER_TRUECOLOR, hx::Region(hx::Rect(-7, -7, 90, 90))), whole);

    // The parts cover (1, 0), (2, 0), (0, 1) and (1, 1). Two of these are empty, which leaves the
    // second and the third tile.
    hx::Region parts(hx::Rect(1, 0, 3, 1));
    parts.AddRect(hx::Rect(0, 1, 2, 2));
    EXPECT_EQ(bitmap.GetHash(LAYER_TRUECOLOR, parts), chain({second, third}));
    // The overload with a checksum argument continues it instead of starting afresh. (0, 0) adds
    // the first tile and the rest of the grid adds the other two, so the split gives the same
    // value as the whole.
    hx::Crc16 running;
    bitmap.GetHash(running, LAYER_TRUECOLOR, hx::Rect(0, 0, 1, 1));
    bitmap.GetHash(running, LAYER_TRUECOLOR, hx::Rect(1, 0, 3, 2));
    EXPECT_EQ(running.value(), whole);
    EXPECT_EQ(bitmap.GetHash(LAYER_PALETTE, parts), 0);
}

// ---- changes against the reference layer

class ReferenceChanges : public ::testing::Test {
protected:
    // A 64 x 32 picture of many brightnesses. Its pixel p is grid pixel p + (16, 0); the grid
    // holds the picture's reference tiles except the last column, which lies outside it.
    ReferenceChanges() : picture(64, 32, false), grid(hx::Point(4, 2))
    {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                picture.pixels()[y * 64 + x] = ((x * 37 + y * 91) & 0xff) * 0x010101u;
        for (int32_t ty = 0; ty < 2; ++ty)
            for (int32_t tx = 1; tx < 4; ++tx) {
                auto* tile = MicroTile::Create(REFERENCE);
                // Grid column tx shows picture columns from (tx - 1) * 16 on, hence the pointer;
                // 64 is the picture's row length. Grid column 0 gets no tile, and picture columns
                // 48 to 63 would need a column 4 that the grid does not have.
                tile->CopyIn(picture.pixels() + ty * 16 * 64 + (tx - 1) * 16, 64, TileMask::g_allSet);
                place(grid, tx, ty, tile);
            }
    }

    // Runs one comparison with the fixture's shift and returns the changed region. It also checks
    // a rule for callers: the returned flag is true exactly when the region, empty at the start,
    // has something in it.
    hx::Region changes(const hx::Rect& rect, int margin, bool* result = nullptr)
    {
        hx::Region out;
        const bool any = grid.CheckForDifference(a, b, hx::Region(rect), picture, margin, out);
        if (result)
            *result = any;
        EXPECT_EQ(any, !out.IsEmpty());
        return out;
    }

    hx::Bitmap picture;
    LayeredBitmapEx grid;
    // The difference of these two points is what shifts a picture pixel to its grid pixel: 20 - 4
    // = 16 across and 3 - 3 = 0 down. Neither point is the shift by itself.
    const hx::Point a{20, 3};
    const hx::Point b{4, 3};
};

TEST_F(ReferenceChanges, TilesThatDifferAreMissingOrOutsideTheGridAddTheirPartsGrownAndSnapped)
{
    EXPECT_TRUE(changes(hx::Rect(0, 0, 48, 32), 0).IsEmpty());
    EXPECT_TRUE(changes(hx::Rect(48, 0, 64, 32), 0).equals(hx::Region(hx::Rect(48, 0, 64, 32))))
        << "beyond the grid";

    // One pixel of the tile holding picture pixels (16 ... 31, 0 ... 15) changes its code.
    picture.pixels()[5 * 64 + 20] ^= 0x0f0f0f;
    // Pixel (20, 5) changed, and the result is its whole 16 x 16 tile, not the pixel.
    EXPECT_TRUE(changes(hx::Rect(0, 0, 48, 32), 0).equals(hx::Region(hx::Rect(16, 0, 32, 16))));
    // Grown by 2 the tile becomes (14, -2, 34, 18), and snapping outwards to multiples of 16 gives
    // (0, -16, 48, 32). The result is not cut to the picture, so its top may be negative.
    EXPECT_TRUE(changes(hx::Rect(0, 0, 48, 32), 2).equals(hx::Region(hx::Rect(0, -16, 48, 32))));
    EXPECT_TRUE(changes(hx::Rect(18, 3, 22, 7), 0).equals(hx::Region(hx::Rect(16, 0, 32, 16))));
    EXPECT_TRUE(changes(hx::Rect(0, 0, 10, 10), 0).IsEmpty()) << "the changed pixel lies outside";
    // The rectangle begins at column 21, one right of the changed pixel, though it lies in the
    // same tile.
    EXPECT_TRUE(changes(hx::Rect(21, 0, 32, 16), 0).IsEmpty()) << "only the part inside is compared";

    // Setting nullptr removes the tile. Grid position (1, 1) holds picture pixels 0 to 15 across
    // and 16 to 31 down.
    ASSERT_EQ(grid.SetTile(hx::Point(1, 1), LAYER_REFERENCE, nullptr), hx::NoError);
    EXPECT_TRUE(changes(hx::Rect(0, 16, 16, 32), 0).equals(hx::Region(hx::Rect(0, 16, 16, 32)))) << "missing";
}

TEST_F(ReferenceChanges, RegionsOutsideThePictureAndFarShiftsAreCutNotRead)
{
    EXPECT_TRUE(changes(hx::Rect(-100, -100, 10, 10), 0).IsEmpty());
    EXPECT_TRUE(changes(hx::Rect(64, 0, 900, 900), 0).IsEmpty());
    hx::Region out;
    // INT32_MAX - INT32_MIN does not fit into 32 bits. The shift must neither wrap back onto the
    // grid nor be used to read a tile, so the whole region counts as changed.
    EXPECT_TRUE(grid.CheckForDifference(hx::Point(INT32_MAX, 0), hx::Point(INT32_MIN, 0),
                                        hx::Region(hx::Rect(0, 0, 64, 32)), picture, 0, out));
    EXPECT_TRUE(out.equals(hx::Region(hx::Rect(0, 0, 64, 32))));
    EXPECT_FALSE(grid.CheckForDifference(a, b, hx::Region(), picture, 0, out));
}

TEST(ReferenceChangesWithoutLayer, TheRegionsBoxGrownAboveAndBelowIsAdded)
{
    LayeredBitmapEx grid(hx::Point(2, 2));
    hx::Bitmap picture(32, 32, false, 0);
    hx::Region region(hx::Rect(5, 6, 10, 12));
    region.AddRect(hx::Rect(15, 20, 20, 30));
    hx::Region out;
    EXPECT_TRUE(grid.CheckForDifference(hx::Point(), hx::Point(), region, picture, 3, out));
    // The box of both rectangles is (5, 6, 20, 30). The margin of 3 moves top and bottom to 3 and
    // 33 while left and right stay. Nothing is snapped to tiles here, and 33 may pass the
    // picture's height of 32.
    EXPECT_TRUE(out.equals(hx::Region(hx::Rect(5, 3, 20, 33))));
    EXPECT_FALSE(grid.CheckForDifference(hx::Point(), hx::Point(), hx::Region(), picture, 3, out));
}

// ---- painting

namespace {

// Targets start in this colour so that a pixel the painting did not write can be told from one
// painted with a fill. It must differ from the fills and tile colours used below.
constexpr uint32_t kUntouched = 0x00123456;

// Pixel (x, y) of a bitmap of tiles from codedTile tells its own position.
uint32_t codeOf(int32_t x, int32_t y)
{
    // The column sits above bit 12 and the row below it, so codes are unique while rows stay under
    // 4096: (5, 7) becomes 0x5007.
    return uint32_t(x) << 12 | uint32_t(y);
}

MicroTile* codedTile(int32_t tx, int32_t ty)
{
    return trueTile([=](int x, int y) { return codeOf(tx * kTileSide + x, ty * kTileSide + y); });
}

uint32_t pixelOf(const hx::Bitmap& bitmap, int x, int y)
{
    // These are raw coordinates of the picture's memory; the origin and the clip region play no
    // part in reading it.
    return bitmap.pixels()[y * bitmap.width() + x];
}

// Palette 3 and 7, a 2 x 1 grid: (0, 0) a palette tile with a transparent pixel over a
// true-colour tile, (1, 0) one without a true-colour tile beneath.
class Painting : public ::testing::Test {
protected:
    Painting()
    {
        // This must come first, because paletteTileOf copies colours 3 and 7 from the bitmap's
        // palette.
        EXPECT_EQ(bitmap.UpdatePalette(colours({{3, 0x333333}, {7, 0x777777}})), hx::NoError);
        place(bitmap, 0, 0, paletteTileOf(bitmap, {3, 253, 7}));
        place(bitmap, 0, 0, flatTile(0x0a0b0c));
        place(bitmap, 1, 0, paletteTileOf(bitmap, {253, 3}));
    }

    LayeredBitmapEx bitmap{hx::Point(2, 1)};
    // The grid covers 32 x 16 pixels, so this target has 16 columns to the right of it and 4 rows
    // below it that no tile reaches.
    hx::Bitmap target{48, 20, false, kUntouched};
};

} // namespace

TEST_F(Painting, PaletteTilesShowTheTrueColourOrTheFillBeneathAndTheFillLiesBeyondTheGrid)
{
    hx::ColorFilter bluer;
    // The first offset acts on the low byte, which is blue: 0x333333 is painted as 0x333334.
    bluer.offsets = {1, 0, 0, 0};
    bluer.offsetsActive = true;
    bitmap.Paint(target, hx::Point(), bluer, 0x00204060);
    // The bitmap remembers the fill colour as given. The filter is applied while painting, so the
    // pixels show 0x204061.
    EXPECT_EQ(bitmap.fillColor(), 0x00204060u);
    EXPECT_EQ(pixelOf(target, 0, 0), 0x333334u);
    EXPECT_EQ(pixelOf(target, 1, 0), 0x0a0b0du) << "through the transparent pixel";
    EXPECT_EQ(pixelOf(target, 2, 0), 0x777778u);
    EXPECT_EQ(pixelOf(target, 16, 0), 0x204061u) << "no true-colour tile beneath: the fill colour";
    EXPECT_EQ(pixelOf(target, 17, 0), 0x333334u);
    EXPECT_EQ(pixelOf(target, 40, 5), 0x204061u) << "right of the grid";
    EXPECT_EQ(pixelOf(target, 5, 18), 0x204061u) << "below the grid";

    bitmap.Paint(target, hx::Point(), hx::ColorFilter(), 0x00010203);
    EXPECT_EQ(pixelOf(target, 16, 0), 0x010203u);
    EXPECT_EQ(pixelOf(target, 40, 5), 0x010203u);
}

TEST(Paint, OffsetOriginAndAClipOfUnalignedEdgesPaintExactlyThePixelsInside)
{
    LayeredBitmapEx bitmap(hx::Point(3, 3));
    for (int32_t ty = 0; ty < 3; ++ty)
        for (int32_t tx = 0; tx < 3; ++tx)
            place(bitmap, tx, ty, codedTile(tx, ty));
    const uint32_t fill = 0x00fedcba;
    hx::Bitmap target(50, 40, false, kUntouched);
    const hx::Point origin(3, -5);
    const hx::Point offset(7, 2);
    target.SetOrigin(origin);
    // The clip is given in drawing coordinates. With origin (3, -5) the first rectangle covers
    // target columns 5 to 32 and rows 4 to 14, and the last one reaches past the target's left
    // edge. No edge lines up with a tile.
    hx::Region clip(hx::Rect(2, 9, 30, 20));
    clip.AddRect(hx::Rect(10, 20, 45, 33));
    clip.AddRect(hx::Rect(-9, 40, 3, 41));
    target.SetClipping(clip);

    bitmap.Paint(target, offset, hx::ColorFilter(), fill);
    int painted = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            // target pixel t is drawing position t - origin, which shows bitmap pixel t - origin + offset
            const hx::Point drawing(x - origin.x, y - origin.y);
            const hx::Point source(drawing.x + offset.x, drawing.y + offset.y);
            uint32_t expected = kUntouched;
            if (clip.PointInRegion(drawing)) {
                // The offset keeps sources inside the target from going negative, so only the
                // right and lower ends of the 48 x 48 grid matter. Drawing position (41, 20) shows
                // source (48, 22), one column too far, and gets the fill.
                expected = source.x < 48 && source.y < 48 ? codeOf(source.x, source.y) : fill;
                ++painted;
            }
            ASSERT_EQ(pixelOf(target, x, y), expected) << "target pixel " << x << ", " << y;
        }
    // The three clip rectangles cover 308, 455 and 6 target pixels, 769 together. The bound makes
    // sure the loop did not pass by comparing untouched pixels alone.
    EXPECT_GT(painted, 700);
}

TEST(Paint, AnEmptyClipRegionOrFarOffsetsPaintNothingOutsideTheTarget)
{
    struct Case {
        const char* what;
        hx::Point offset;
        hx::Point origin;
        uint32_t expected;
    };
    const uint32_t fill = 0x00abcdef;
    // Positions past the right or lower end of the grid get the fill, while negative ones are left
    // as they were. In the second case target column 0 is drawing position 2147483648, outside
    // even the widest clip.
    const Case cases[] = {
        {"far right of the grid", {INT32_MAX, INT32_MAX}, {0, 0}, fill},
        {"origin far off", {0, 0}, {INT32_MIN, INT32_MAX}, kUntouched},
        {"far left of the grid", {INT32_MIN, 0}, {0, 0}, kUntouched},
    };
    for (const Case& c : cases) {
        LayeredBitmapEx bitmap(hx::Point(1, 1));
        place(bitmap, 0, 0, flatTile(1));
        hx::Bitmap target(20, 20, false, kUntouched);
        target.SetOrigin(c.origin);
        // This clip spans nearly the whole coordinate range, so the result depends on how the sums
        // with offset and origin are formed near the limits of int32_t.
        target.SetClipping(hx::Region(hx::Rect(INT32_MIN + 1, INT32_MIN + 1, INT32_MAX, INT32_MAX)));
        bitmap.Paint(target, c.offset, hx::ColorFilter(), fill);
        for (const hx::Point& p : {hx::Point(0, 0), hx::Point(19, 19)})
            EXPECT_EQ(pixelOf(target, p.x, p.y), c.expected) << c.what;
    }

    LayeredBitmapEx bitmap(hx::Point(1, 1));
    hx::Bitmap target(20, 20, false, kUntouched);
    // An empty region that was set is not the same as no clipping: a target without a clip region
    // is painted in full.
    target.SetClipping(hx::Region());
    bitmap.Paint(target, hx::Point(), hx::ColorFilter(), fill);
    EXPECT_EQ(pixelOf(target, 3, 3), kUntouched) << "an empty clip region shows nothing";
}

TEST_F(Painting, PaintLayerCopiesOneLayerUnfilteredInsideTheClip)
{
    // The right and lower edges are exclusive, so columns 1 to 19 of rows 0 and 1 are written.
    // Column 20 and row 2 are the first ones left alone.
    target.SetClipping(hx::Region(hx::Rect(1, 0, 20, 2)));
    bitmap.PaintLayer(target, LAYER_PALETTE);
    EXPECT_EQ(pixelOf(target, 0, 0), kUntouched) << "outside the clip";
    // Copying a single layer does not look at the layer beneath, unlike Paint, which shows the
    // true-colour tile through this pixel.
    EXPECT_EQ(pixelOf(target, 1, 0), TRANSPARENT_STAMP) << "the transparent entry as it is stored";
    EXPECT_EQ(pixelOf(target, 2, 0), 0x777777u);
    EXPECT_EQ(pixelOf(target, 16, 0), TRANSPARENT_STAMP);
    EXPECT_EQ(pixelOf(target, 17, 1), 0x333333u);
    EXPECT_EQ(pixelOf(target, 20, 0), kUntouched);
    EXPECT_EQ(pixelOf(target, 5, 2), kUntouched);

    hx::Bitmap other(48, 20, false, kUntouched);
    other.SetOrigin(hx::Point(4, 1));
    // In drawing coordinates this is the whole 48 x 20 target, so what stays untouched below is
    // due to missing tiles and not to the clip.
    other.SetClipping(hx::Region(hx::Rect(-4, -1, 44, 19)));
    bitmap.PaintLayer(other, LAYER_TRUECOLOR);
    EXPECT_EQ(pixelOf(other, 4, 1), 0x0a0b0cu);
    EXPECT_EQ(pixelOf(other, 3, 1), kUntouched);
    // With origin (4, 1) this is pixel (15, 15), the last one of the tile at grid position (0, 0).
    EXPECT_EQ(pixelOf(other, 19, 16), 0x0a0b0cu);
    EXPECT_EQ(pixelOf(other, 20, 1), kUntouched) << "no true-colour tile there, and no fill";
}

// Painting left of or above the grid leaves those pixels and writes one error record.
class PaintingLog : public Painting {
protected:
    void SetUp() override
    {
        // The folder and the log switch are set before the manager is initialised, so that its
        // start finds both in place. The final 1 lets setenv replace a value that is already
        // there.
        setenv("MELKO_SHARED_ROOT", mRoot.path().c_str(), 1);
        hx::commandLineInterface::globalInstance("--enableLog 4 1");
        ASSERT_EQ(hx::InitializeManager(), hx::NoError);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp failed, and the manager may not be up
        // then.
        if (hx::IsManagerInitialized())
            hx::ReleaseManager();
        // The command line is a global instance, so the log switch would otherwise stay on for
        // tests that follow in the same process.
        hx::commandLineInterface::globalInstance("");
    }

    test_support::TempFolder mRoot;
    // As a member the guard is built before SetUp changes the variable. Declared after mRoot, it
    // is destroyed before the folder.
    test_support::EnvGuard mSharedRoot{"MELKO_SHARED_ROOT"};
};

TEST_F(PaintingLog, NegativeTilePositionsAreLeftAloneAndLogged)
{
    testing::internal::CaptureStdout();
    // Target pixel (x, y) shows bitmap pixel (x - 20, y - 2), so the grid begins at target pixel
    // (20, 2). Row 1 and column 19 fall on -1.
    bitmap.Paint(target, hx::Point(-20, -2), hx::ColorFilter(), 0x00010203);
    const std::string log = testing::internal::GetCapturedStdout();
    for (int x = 0; x < 48; ++x)
        EXPECT_EQ(pixelOf(target, x, 1), kUntouched) << x;
    EXPECT_EQ(pixelOf(target, 19, 2), kUntouched);
    EXPECT_EQ(pixelOf(target, 20, 2), 0x333333u);
    EXPECT_EQ(pixelOf(target, 21, 2), 0x0a0b0cu);
    // This is bitmap pixel (16, 0), the transparent first pixel of the second tile. It has no
    // true-colour tile beneath, so the fill appears, while negative positions get none.
    EXPECT_EQ(pixelOf(target, 36, 2), 0x010203u);

    // The record ends each value with a line break. The offset, the 2 x 1 grid size and the origin
    // stand between two rectangles that are equal here, so this text cannot tell those two apart.
    const std::string record = "potential crash ... environment: \n" + hx::Rect(0, 0, 48, 20).toString() + "\n"
                               + hx::Point(-20, -2).toString() + "\n" + hx::Point(2, 1).toString() + "\n"
                               + hx::Point(0, 0).toString() + "\n" + hx::Rect(0, 0, 48, 20).toString() + "\n";
    const size_t found = log.find(record);
    EXPECT_NE(found, std::string::npos) << log;
    // The search runs backwards from the record because the level is written ahead of the message.
    EXPECT_NE(log.rfind("LogError", found), std::string::npos) << log;
    // Tiles are skipped both to the left and above in this one call, and they still share a single
    // record.
    EXPECT_EQ(log.find("potential crash", found + 1), std::string::npos) << "one record per call";
}
