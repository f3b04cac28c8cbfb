// The tile kinds of the tile codec: how they are made, their payloads in a layer's data list
// (and the refusal of bad ones), their row forms, comparison, copies and hashes; then how tiles
// paint into a picture through a colour filter and take pixels from one, and the fingerprint
// of reference tiles.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"

#include "graphic/ColorFilter.h"
#include "graphic/Geometry.h"
#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"
#include "support/ByteLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

using namespace service::bmp_processing;
using hx::mem::MemoryAtomList;

namespace {

// The cast down to T is unchecked, so the caller must name the class that belongs to the kind:
// DctTile for DCT, PaletteBasedTile for the palette kinds and the single colour. A kind outside
// the range would give a null pointer here.
template <class T> std::unique_ptr<T, MicroTile::Deleter> make(COLOR_GROUP kind)
{
    return std::unique_ptr<T, MicroTile::Deleter>(static_cast<T*>(MicroTile::Create(kind)));
}

// The single-colour kind goes through here as well as the three palette kinds, which lets one loop
// deserialize and serialize them all through the common base.
std::unique_ptr<PaletteBasedTile, MicroTile::Deleter> makePalette(COLOR_GROUP kind)
{
    return make<PaletteBasedTile>(kind);
}

// A colour table whose entry i is 0x010101 * i: colours tell their index.
ColorTable greyTable()
{
    // Entry 5 is 0x050505 and entry 253 is 0xfdfdfd. The tiles below must still show
    // TRANSPARENT_STAMP for index 253, so the table's own colour there tells whether the index was
    // treated as transparent.
    ColorTable table(kPaletteSize);
    for (unsigned i = 0; i < kPaletteSize; ++i)
        table[i] = 0x010101 * i;
    return table;
}

using test_support::bytesOf;
using test_support::listOf;

// A palette payload: the given indices first, the last one repeated to 256 bytes.
std::vector<unsigned char> palettePayload(std::vector<unsigned char> head)
{
    // The head must hold at least one index, as back() has no meaning on an empty vector. {5, 9}
    // becomes 5 followed by 255 nines, so the last index given decides what nearly the whole tile
    // shows.
    head.resize(kTilePixels, head.back());
    return head;
}

// Each call starts a new checksum, so two results can be compared directly and do not depend on
// what was hashed before.
uint16_t hashOf(const MicroTile& tile)
{
    hx::Crc16 crc;
    tile.UpdateHash(crc);
    return crc.value();
}

// Pixels are numbered row by row, 16 to a row: 85 is row 5, column 5. An empty list gives the
// empty mask, which the kinds read in different ways, as the comparison test shows.
TileMask maskOf(std::initializer_list<int> pixels)
{
    TileMask mask;
    for (int n : pixels)
        mask.set(n);
    return mask;
}

// Used where the blending itself is under test: with this filter an opaque 0x123456 must be
// painted as 0x123456.
const hx::ColorFilter kIdentity;

} // namespace

// ---- kinds, making and deleting

TEST(TileKinds, CreateMakesEachKindFromItsPoolAndNothingOutsideTheRange)
{
    // Kinds 4 and 5 both report type 4, so GetType does not always give back the number that was
    // asked for.
    const struct {
        int kind;
        int type; // -1: no tile
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 6}, {7, 7}, {8, -1}, {-1, -1}, {1000, -1}};
    for (const auto& c : cases) {
        MicroTilePtr tile(MicroTile::Create(static_cast<COLOR_GROUP>(c.kind)));
        // The null case has its own branch, and the other branch turns an unexpected null into -1
        // before GetType is called. A kind that fails to make a tile is then reported as a
        // mismatch instead of crashing the whole run.
        if (c.type < 0)
            EXPECT_EQ(tile, nullptr) << c.kind;
        else
            EXPECT_EQ(tile ? int{tile->GetType()} : -1, c.type) << c.kind;
    }
    // Deleting no tile at all must be allowed; the test passes this line merely by getting through
    // it.
    MicroTile::Delete(nullptr);

    // Released tiles go back to their own pool.
    auto& pool = TrueColorTile::pool();
    MicroTile* tile = MicroTile::Create(TRUE_COLOR);
    // The count is taken while the tile is held, not before it was made, so the check does not
    // depend on how many slots were free at the start or on what Create did to the pool.
    const int freeWhileHeld = pool.freeSlots();
    MicroTile::Delete(tile);
    EXPECT_EQ(pool.freeSlots(), freeWhileHeld + 1);
}

TEST(TileKinds, FreshTilesStartEmpty)
{
    auto palette = makePalette(PALETTE_4);
    // -1 stands for "no transparent entry". Zero could not, because it is a valid local index.
    EXPECT_EQ(palette->transparentIndex(), -1);
    EXPECT_EQ(palette->colorCount(), 0);
    EXPECT_FALSE(palette->isPending());
    auto trueColor = make<TrueColorTile>(TRUE_COLOR_ALTERNATE);
    for (int n = 0; n < kTilePixels; ++n)
        ASSERT_EQ(trueColor->pixel(n), 0u);
    auto dct = make<DctTile>(DCT);
    for (int16_t c : dct->coefficients())
        ASSERT_EQ(c, 0);
}

// ---- payloads

TEST(TilePayloads, SingleColorTileTakesItsColourFromTheTableAndWritesItsIndexBack)
{
    // All entries but number 7 are black, so a tile that looked up the wrong index would show 0
    // and not 0x123456.
    ColorTable table(kPaletteSize, 0);
    table[7] = 0x123456;
    auto tile = make<SingleColorTile>(SINGLE_COLOR);
    // The second byte stands for the start of whatever follows in the layer's data: a tile must
    // leave it in the list, or the next tile would be read one byte off.
    MemoryAtomList in = listOf({7, 99});
    ASSERT_EQ(tile->deserialize(in, table), hx::NoError);
    EXPECT_EQ(in.length(), 1u); // only its own byte is taken
    EXPECT_EQ(tile->color(), 0x123456u);
    EXPECT_EQ(tile->paletteIndex(), 7u);

    MemoryAtomList out;
    tile->serialize(out);
    EXPECT_EQ(bytesOf(out), std::vector<unsigned char>{7});
    MemoryAtomList row;
    // Every pixel has the same index, so row 9 is sixteen sevens, as any other row would be.
    tile->SerializeRow(row, 9);
    EXPECT_EQ(bytesOf(row), std::vector<unsigned char>(16, 7));
}

TEST(TilePayloads, PaletteEntriesFollowFirstAppearanceWithTheTransparentEntryLast)
{
    const ColorTable table = greyTable();
    auto tile = make<PaletteTile<PALETTE_16>>(PALETTE_16);
    // Traced: 5 takes local entry 0, 9 takes entry 1, the second 5 finds entry 0 again, 253 goes
    // to the last entry, 15, and 12 takes entry 2 and fills the remaining pixels. The transparent
    // entry is not counted, hence three colours.
    const auto payload = palettePayload({5, 9, 5, 253, 12});
    MemoryAtomList in = listOf(payload);
    ASSERT_EQ(tile->deserialize(in, table), hx::NoError);
    EXPECT_TRUE(in.empty());

    EXPECT_EQ(tile->colorCount(), 3);
    EXPECT_EQ(tile->transparentIndex(), 15);
    const unsigned expectedEntries[][2] = {{0, 5}, {1, 9}, {2, 12}, {15, 253}};
    for (const auto& e : expectedEntries)
        EXPECT_EQ(tile->paletteIndex(e[0]), e[1]) << e[0];
    const unsigned expectedLocal[] = {0, 1, 0, 15, 2, 2};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(tile->localIndex(n), expectedLocal[n]) << n;
    EXPECT_EQ(tile->color(1), 0x090909u);
    // The table holds 0xfdfdfd at 253, but the transparent entry gets the stamp in place of the
    // table's colour.
    EXPECT_EQ(tile->color(15), TRANSPARENT_STAMP);

    MemoryAtomList out;
    // Serializing maps each local index back through the tile's entries to the layer's palette
    // index, so the bytes come back in their original form although the tile keeps its pixels as
    // local numbers.
    tile->serialize(out);
    EXPECT_EQ(bytesOf(out), payload);
}

TEST(TilePalettes, TilesExportTheirColoursAndFollowIndexMoves)
{
    const ColorTable grey = greyTable();
    auto palette = make<PaletteTile<PALETTE_4>>(PALETTE_4);
    MemoryAtomList in = listOf(palettePayload({3, 253, 7}));
    ASSERT_EQ(palette->deserialize(in, grey), hx::NoError);
    auto single = make<SingleColorTile>(SINGLE_COLOR);
    MemoryAtomList one = listOf({12});
    ASSERT_EQ(single->deserialize(one, grey), hx::NoError);

    // Starting from zeros makes the count of remaining zeros show how many entries were written:
    // 3, 7 and 253 and no others. The single-colour tile then adds entry 12 to the same table.
    ColorTable exported(kPaletteSize, 0);
    EXPECT_EQ(palette->ExportColorTable(exported), 253);
    EXPECT_EQ(exported[3], 0x030303u);
    EXPECT_EQ(exported[7], 0x070707u);
    EXPECT_EQ(exported[253], TRANSPARENT_STAMP);
    EXPECT_EQ(std::count(exported.begin(), exported.end(), 0u), static_cast<long>(kPaletteSize) - 3);
    EXPECT_EQ(single->ExportColorTable(exported), 12);
    EXPECT_EQ(exported[12], 0x0c0c0cu);

    // All ones moves nothing, yet every colour is read again from the new table.
    ColorTable recoloured(kPaletteSize);
    // Again the colour tells its index, but in a range greyTable never produces, so a colour left
    // over from the old table cannot pass for a new one.
    for (unsigned i = 0; i < kPaletteSize; ++i)
        recoloured[i] = 0x100000 + i;
    // An entry of all ones means that this index does not move. Zero could not say so, since 0 is
    // a palette index that a colour may move to.
    const ColorTable unmoved(256, ~0u);
    palette->ExchangeColorTable(unmoved, recoloured);
    single->ExchangeColorTable(unmoved, recoloured);
    EXPECT_EQ(palette->paletteIndex(0), 3u);
    EXPECT_EQ(palette->color(0), 0x100003u);
    EXPECT_EQ(palette->color(1), 0x100007u);
    // The new table has a colour at 253 too, yet the transparent entry must keep its stamp through
    // an exchange.
    EXPECT_EQ(palette->color(3), TRANSPARENT_STAMP);
    EXPECT_EQ(single->color(), 0x10000cu);

    // A move takes the source index; entries without a move keep theirs.
    ColorTable moves(256, ~0u);
    // The moves are looked up by the tile's present index: entry 1 held 7 and now holds 2. Its
    // colour is then read at the new index, giving 0x100002 and not 0x100007. The entry stays at
    // local position 1, so the pixels need no change. Likewise 12 becomes 40, and 0x100000 + 40 is
    // 0x100028.
    moves[7] = 2;
    moves[12] = 40;
    palette->ExchangeColorTable(moves, recoloured);
    single->ExchangeColorTable(moves, recoloured);
    EXPECT_EQ(palette->paletteIndex(0), 3u);
    EXPECT_EQ(palette->paletteIndex(1), 2u);
    EXPECT_EQ(palette->color(1), 0x100002u);
    EXPECT_EQ(single->paletteIndex(), 40u);
    EXPECT_EQ(single->color(), 0x100028u);
}

TEST(TilePayloads, PalettePayloadsOfEveryKindRoundTrip)
{
    const ColorTable table = greyTable();
    struct Case {
        COLOR_GROUP kind;
        std::vector<unsigned char> payload;
        int colorCount;
        int transparentIndex;
    };
    // The colour count leaves out the transparent entry, so {1, 2, 253, 3} fills all four entries
    // with a count of 3. Index 254 is an ordinary colour, and so is 0. A tile with nothing but 253
    // has a count of 0 but still places its transparent entry last: 15 of 16, or 1 of 2.
    const Case cases[] = {
        // A 2-colour tile whose first pixel is 17 and all others transparent.
        {PALETTE_2, palettePayload({17, 253}), 1, 1},
        {PALETTE_2, palettePayload({0, 254}), 2, -1},
        {PALETTE_4, palettePayload({1, 2, 253, 3}), 3, 3},
        {PALETTE_4, palettePayload({4, 3, 2, 1}), 4, -1},
        {PALETTE_16, palettePayload({253}), 0, 15},
        {PALETTE_2, palettePayload({253}), 0, 1},
    };
    for (const Case& c : cases) {
        auto tile = makePalette(c.kind);
        MemoryAtomList in = listOf(c.payload);
        ASSERT_EQ(tile->deserialize(in, table), hx::NoError) << c.kind;
        EXPECT_EQ(tile->colorCount(), c.colorCount) << c.kind;
        EXPECT_EQ(tile->transparentIndex(), c.transparentIndex) << c.kind;
        MemoryAtomList out;
        tile->serialize(out);
        EXPECT_EQ(bytesOf(out), c.payload) << c.kind;
        // The sixteen rows together must give the payload again. Row 0 carries the head, and the
        // later rows hold only the repeated last index.
        for (int row = 0; row < kTileSide; ++row) {
            MemoryAtomList rowBytes;
            tile->SerializeRow(rowBytes, row);
            const std::vector<unsigned char> expected(c.payload.begin() + 16 * row, c.payload.begin() + 16 * row + 16);
            ASSERT_EQ(bytesOf(rowBytes), expected) << c.kind << " row " << row;
        }
    }
    // A tile of the transparent entry alone: every pixel at the last local index.
    auto allTransparent = make<PaletteTile<PALETTE_4>>(PALETTE_4);
    MemoryAtomList in = listOf(palettePayload({253}));
    ASSERT_EQ(allTransparent->deserialize(in, table), hx::NoError);
    for (int n = 0; n < kTilePixels; ++n)
        ASSERT_EQ(allTransparent->localIndex(n), 3u);
}

TEST(TilePayloads, BadPayloadsAreRefusedLeavingListAndTileUnchanged)
{
    const ColorTable table = greyTable();
    // One byte short of the 256 a palette tile needs; the indices themselves are good, so only the
    // length can be the reason for refusal.
    std::vector<unsigned char> shortPalette(255, 1);
    struct Case {
        const char* what;
        COLOR_GROUP kind;
        std::vector<unsigned char> payload;
    };
    // The transparent entry uses up a place like any colour, and the order of appearance must not
    // matter: {1, 2, 253} and {253, 1, 2} both need three entries where two exist. Index 255 is
    // refused even when it is not the first pixel, while 254 is accepted in the round trip above.
    const Case cases[] = {
        {"empty list", SINGLE_COLOR, {}},
        {"single colour index 255", SINGLE_COLOR, {255}},
        {"palette cut short", PALETTE_16, shortPalette},
        {"palette index 255", PALETTE_16, palettePayload({1, 255, 2})},
        {"three colours in two entries", PALETTE_2, palettePayload({1, 2, 3})},
        {"transparent after two colours", PALETTE_2, palettePayload({1, 2, 253})},
        {"second colour after transparent", PALETTE_2, palettePayload({253, 1, 2})},
        {"five colours in four entries", PALETTE_4, palettePayload({1, 2, 3, 4, 5})},
        {"transparent after four colours", PALETTE_4, palettePayload({1, 2, 3, 4, 253})},
    };
    for (const Case& c : cases) {
        auto tile = makePalette(c.kind);
        // The tile first gets good content, so that a refused payload has something to damage. One
        // colour and the transparent entry fit even the two-entry kind, which lets the same start
        // serve every palette case.
        MemoryAtomList first = listOf(c.kind == SINGLE_COLOR ? std::vector<unsigned char>{9} : palettePayload({9, 253}));
        ASSERT_EQ(tile->deserialize(first, table), hx::NoError) << c.what;
        MemoryAtomList before;
        tile->serialize(before);

        MemoryAtomList in = listOf(c.payload);
        // A fault may only show late in the payload, as with the fifth colour of five. Leaving
        // both sides untouched therefore means that nothing may be taken from the list or stored
        // in the tile until the whole payload has been checked.
        EXPECT_EQ(tile->deserialize(in, table), hx::hx_WrongFormat) << c.what;
        EXPECT_EQ(bytesOf(in), c.payload) << c.what;
        MemoryAtomList after;
        tile->serialize(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before)) << c.what;
    }
    // The limits themselves are accepted: all entries used, or all but the transparent one.
    for (const auto& payload : {palettePayload({1, 2, 3, 4}), palettePayload({253, 1, 2, 3})}) {
        auto tile = makePalette(PALETTE_4);
        MemoryAtomList in = listOf(payload);
        EXPECT_EQ(tile->deserialize(in, table), hx::NoError);
    }

    auto trueColor = make<TrueColorTile>(TRUE_COLOR);
    // A true-colour payload is 256 pixels of two bytes, so 511 is one byte short. Had the bytes
    // been stored anyway, pixel 0 would read 0xfff8f8f8 and not 0.
    MemoryAtomList in(std::vector<unsigned char>(511, 0xff).data(), 511);
    EXPECT_EQ(trueColor->deserialize(in), hx::hx_WrongFormat);
    EXPECT_EQ(in.length(), 511u);
    EXPECT_EQ(trueColor->pixel(0), 0u);
}

TEST(TilePayloads, TrueColourTravelsIn15BitsAndATransparencyBit)
{
    // Each channel keeps its top five bits: 0xff8040 gives 31, 16 and 8, packed as 31 << 10 | 16
    // << 5 | 8 = 0x7e08, and comes back as 0xf88040. Values below 8 vanish, as 0x070707 shows. Any
    // top byte that is not zero becomes the single high bit and returns as 0xff, so 0x01 and 0x80
    // both end up fully transparent.
    const struct {
        uint32_t pixel;
        uint16_t wire;
        uint32_t back;
    } cases[] = {
        {0xff8040, 0x7e08, 0xf88040},       {0x01000000, 0x8000, 0xff000000}, {0xff000000, 0x8000, 0xff000000},
        {0x070707, 0x0000, 0x000000},       {0x00ffffff, 0x7fff, 0xf8f8f8},   {0x80ffffff, 0xffff, 0xfff8f8f8},
    };
    auto tile = make<TrueColorTile>(TRUE_COLOR);
    for (int n = 0; n < kTilePixels; ++n) {
        // The six cases repeat over the 256 pixels, so the round trip below meets each of them at
        // many positions.
        const auto& c = cases[n % std::size(cases)];
        EXPECT_EQ(TrueColorTile::toWire(c.pixel), c.wire) << std::hex << c.pixel;
        EXPECT_EQ(TrueColorTile::fromWire(c.wire), c.back) << std::hex << c.wire;
        tile->setPixel(n, c.pixel);
    }
    MemoryAtomList list;
    tile->serialize(list);
    const auto bytes = bytesOf(list);
    ASSERT_EQ(bytes.size(), 512u);
    // The wire value 0x7e08 travels low byte first.
    EXPECT_EQ(bytes[0], 0x08);
    EXPECT_EQ(bytes[1], 0x7e);

    auto back = make<TrueColorTile>(TRUE_COLOR);
    ASSERT_EQ(back->deserialize(list), hx::NoError);
    EXPECT_TRUE(list.empty());
    // The comparison is with the reduced colours in the last column: the trip loses the low three
    // bits of each channel, so the original pixels would not match.
    for (int n = 0; n < kTilePixels; ++n)
        ASSERT_EQ(back->pixel(n), cases[n % std::size(cases)].back) << n;
}

TEST(TileRows, TrueColourRowsAreRedGreenBlueBytesAndComeBackOpaque)
{
    auto tile = make<TrueColorTile>(TRUE_COLOR);
    // The top byte 0xab is there to be dropped: it must appear neither in the row bytes nor in the
    // pixels read back.
    for (int n = 0; n < kTilePixels; ++n)
        tile->setPixel(n, 0xab000000u | static_cast<uint32_t>(n * 0x010203));

    MemoryAtomList row;
    tile->SerializeRgbRow(row, 2);
    const auto bytes = bytesOf(row);
    ASSERT_EQ(bytes.size(), 48u);
    // Pixel 33 is the second of row 2, so its three bytes start at offset 3. Its colour is 33 *
    // 0x010203 = 0x214263, which makes them 0x21, 0x42, 0x63; three different values show up any
    // swap of channels.
    const uint32_t p = tile->pixel(2 * 16 + 1);
    EXPECT_EQ(bytes[3], (p >> 16) & 0xff);
    EXPECT_EQ(bytes[4], (p >> 8) & 0xff);
    EXPECT_EQ(bytes[5], p & 0xff);

    // The stride counts 32-bit words, not bytes or pixels. Three words more than a row needs leave
    // a gap whose fill value must survive.
    const int stride = TrueColorTile::kRgbRowWords + 3;
    std::vector<uint32_t> rows(stride * kTileSide, 0xdeadbeef);
    tile->CopyOut24(rows.data(), stride);
    // Row 2 begins two strides in and must hold the same 48 bytes as SerializeRgbRow gave, so both
    // ways out agree on the byte order.
    EXPECT_EQ(std::vector<unsigned char>(reinterpret_cast<unsigned char*>(rows.data() + 2 * stride),
                                         reinterpret_cast<unsigned char*>(rows.data() + 2 * stride) + 48),
              bytes);
    EXPECT_EQ(rows[stride - 1], 0xdeadbeefu); // nothing written between rows

    auto back = make<TrueColorTile>(TRUE_COLOR);
    back->CopyIn24(rows.data(), stride);
    // Three bytes per pixel have no room for the top byte, so it returns as 0, which is opaque.
    for (int n = 0; n < kTilePixels; ++n)
        ASSERT_EQ(back->pixel(n), tile->pixel(n) & 0x00ffffff) << n;
}

// ---- comparison, copies and hashes

TEST(TileComparison, EachKindComparesWhatItShows)
{
    const ColorTable table = greyTable();
    auto paletteTile = [&](COLOR_GROUP kind, std::vector<unsigned char> head, const ColorTable& colours) {
        auto tile = makePalette(kind);
        MemoryAtomList in = listOf(palettePayload(std::move(head)));
        // This has to be EXPECT: the ASSERT macros return without a value, which does not compile
        // in a lambda that returns a tile.
        EXPECT_EQ(tile->deserialize(in, colours), hx::NoError);
        return tile;
    };
    ColorTable recoloured = table;
    // Only entry 2 changes, so otherColours has the same indices as a and differs from it in a
    // single pixel's colour.
    recoloured[2] = 0x00ff00;

    // Same indices in other colours, and the same colours through other kinds and entries.
    auto a = paletteTile(PALETTE_4, {1, 2, 3}, table);
    auto sameColours = paletteTile(PALETTE_16, {1, 2, 3}, table);
    auto otherColours = paletteTile(PALETTE_4, {1, 2, 3}, recoloured);
    auto otherPixels = paletteTile(PALETTE_4, {1, 3, 3}, table);
    auto single = make<SingleColorTile>(SINGLE_COLOR);
    // From pixel 2 onwards, a shows colour 3 as this tile does; pixels 0 and 1 differ. So the full
    // mask must say no and a mask of pixels 2 and 255 must say yes.
    single->setEntry(3, table[3]);
    EXPECT_TRUE(a->equals(*sameColours, TileMask::g_allSet));
    EXPECT_FALSE(a->equals(*otherColours, TileMask::g_allSet));
    EXPECT_FALSE(a->equals(*otherPixels, TileMask::g_allSet));
    EXPECT_TRUE(a->equals(*otherPixels, maskOf({0, 2, 200}))); // the differing pixel 1 not asked
    EXPECT_FALSE(a->equals(*single, TileMask::g_allSet));
    EXPECT_TRUE(a->equals(*single, maskOf({2, 255})));

    auto trueColor = make<TrueColorTile>(TRUE_COLOR);
    EXPECT_FALSE(a->equals(*trueColor, TileMask::g_allSet));
    EXPECT_FALSE(trueColor->equals(*a, TileMask::g_allSet));

    // Single colour: the colours alone.
    auto singleAgain = make<SingleColorTile>(SINGLE_COLOR);
    // Another index with the same colour still counts as equal, and below the same index with a
    // colour one step away does not: the index plays no part.
    singleAgain->setEntry(77, table[3]);
    EXPECT_TRUE(single->equals(*singleAgain, TileMask()));
    singleAgain->setEntry(3, 0x030304);
    EXPECT_FALSE(single->equals(*singleAgain, TileMask::g_allSet));

    // True colour: masked pixels, all 32 bits; an empty mask asks nothing.
    auto otherTrue = make<TrueColorTile>(TRUE_COLOR);
    // Only the top byte differs, so a comparison of the 24 colour bits would miss it.
    otherTrue->setPixel(17, 0x01000000);
    EXPECT_TRUE(trueColor->equals(*otherTrue, TileMask()));
    // The shared all-set mask and a separate mask with every bit set must give the same answer,
    // whichever object is passed in.
    EXPECT_FALSE(trueColor->equals(*otherTrue, TileMask::g_allSet));
    EXPECT_FALSE(trueColor->equals(*otherTrue, TileMask::filled()));
    EXPECT_FALSE(trueColor->equals(*otherTrue, maskOf({17})));
    EXPECT_TRUE(trueColor->equals(*otherTrue, maskOf({16, 18})));

    // DCT: all coefficients, whatever the mask.
    auto dct = make<DctTile>(DCT);
    auto otherDct = make<DctTile>(DCT);
    EXPECT_TRUE(dct->equals(*otherDct, TileMask()));
    // An empty mask still finds this difference, unlike true colour, where an empty mask makes any
    // two such tiles equal.
    otherDct->coefficients()[383] = -1;
    EXPECT_FALSE(dct->equals(*otherDct, TileMask()));
    EXPECT_FALSE(dct->equals(*trueColor, TileMask()));

    // Reference: the codes of the masked pixels; an empty mask compares them all.
    auto reference = make<ReferenceTile>(REFERENCE);
    auto otherReference = make<ReferenceTile>(REFERENCE);
    const uint32_t dark[kTilePixels] = {};
    reference->CopyIn(dark, kTileSide, TileMask::g_allSet);
    otherReference->CopyIn(dark, kTileSide, TileMask::g_allSet);
    std::vector<uint32_t> oneWhite(kTilePixels, 0);
    oneWhite[85] = 0xffffff;
    // The mask limits the intake to pixel 85, so all other codes stay those of the dark picture
    // and the neighbours 84 and 86 still match.
    otherReference->CopyIn(oneWhite.data(), kTileSide, maskOf({85}));
    EXPECT_FALSE(reference->equals(*otherReference, TileMask()));
    EXPECT_FALSE(reference->equals(*otherReference, maskOf({85})));
    EXPECT_TRUE(reference->equals(*otherReference, maskOf({84, 86})));
    EXPECT_FALSE(reference->equals(*dct, maskOf({84})));
}

TEST(TileComparison, ClonesHoldTheSameContentAndHashAlike)
{
    const ColorTable table = greyTable();
    std::vector<MicroTilePtr> tiles;
    for (COLOR_GROUP kind : {SINGLE_COLOR, PALETTE_2, PALETTE_4, PALETTE_16})
        tiles.emplace_back(MicroTile::Create(kind));
    // The cast to PaletteBasedTile is unchecked and holds only because the list has nothing but
    // palette-based tiles at this point. The other kinds must be added after this loop.
    for (auto& tile : tiles) {
        auto& palette = static_cast<PaletteBasedTile&>(*tile);
        MemoryAtomList in = listOf(tile->GetType() == SINGLE_COLOR ? std::vector<unsigned char>{42}
                                                                   : palettePayload({42, 253}));
        ASSERT_EQ(palette.deserialize(in, table), hx::NoError);
    }
    auto trueColor = make<TrueColorTile>(TRUE_COLOR);
    trueColor->setPixel(3, 0x01abcdef);
    auto dct = make<DctTile>(DCT);
    dct->coefficients()[100] = -300;
    auto reference = make<ReferenceTile>(REFERENCE);
    const uint32_t grey[kTilePixels] = {0x404040, 0x808080};
    reference->CopyIn(grey, kTileSide, TileMask::g_allSet);
    // release() hands the tile over to the list; with two owners it would be deleted twice.
    tiles.emplace_back(trueColor.release());
    tiles.emplace_back(dct.release());
    tiles.emplace_back(reference.release());

    for (const auto& tile : tiles) {
        MicroTilePtr copy(tile->Clone());
        EXPECT_EQ(copy->GetType(), tile->GetType());
        EXPECT_TRUE(copy->equals(*tile, TileMask::g_allSet)) << tile->GetType();
        // The mask is empty here, which still compares everything for DCT and reference tiles but
        // asks nothing of true colour. For true colour the line above does the work.
        EXPECT_TRUE(tile->equals(*copy, TileMask())) << tile->GetType();
        EXPECT_EQ(hashOf(*copy), hashOf(*tile)) << tile->GetType();
        if (auto* palette = dynamic_cast<PaletteBasedTile*>(copy.get())) {
            const auto& original = static_cast<const PaletteBasedTile&>(*tile);
            EXPECT_EQ(palette->colorCount(), original.colorCount());
            EXPECT_EQ(palette->transparentIndex(), original.transparentIndex());
            // equals looks at colours only, so a copy that had kept the colours but lost its
            // palette indices would pass it. The serialized bytes are made of the indices and
            // would show the loss.
            MemoryAtomList a, b;
            palette->serialize(a);
            original.serialize(b);
            EXPECT_EQ(bytesOf(a), bytesOf(b));
        }
    }
}

TEST(TileComparison, HashesCoverTheStoredBytes)
{
    // A true-colour tile hashes its 1024 pixel bytes as they lie, little-endian.
    auto tile = make<TrueColorTile>(TRUE_COLOR);
    // The four bytes of the factor differ, so hashing them in another order would give another
    // value. The product may wrap around, which unsigned arithmetic allows.
    for (int n = 0; n < kTilePixels; ++n)
        tile->setPixel(n, 0x01020304u * n);
    hx::Crc16 direct;
    direct.crc16_update(tile->pixels(), 1024);
    EXPECT_EQ(hashOf(*tile), direct.value());

    // Palette tiles hash their index pattern only, not their colours.
    ColorTable recoloured = greyTable();
    recoloured[9] = 0x123456;
    auto a = makePalette(PALETTE_16);
    auto b = makePalette(PALETTE_16);
    auto c = makePalette(PALETTE_16);
    // Deserializing takes the bytes out of its list, so a and b each need a list of their own
    // although the payloads are the same.
    MemoryAtomList inA = listOf(palettePayload({8, 9, 8})), inB = listOf(palettePayload({8, 9, 8})),
                   inC = listOf(palettePayload({8, 8, 9}));
    ASSERT_EQ(a->deserialize(inA, greyTable()), hx::NoError);
    ASSERT_EQ(b->deserialize(inB, recoloured), hx::NoError);
    ASSERT_EQ(c->deserialize(inC, greyTable()), hx::NoError);
    EXPECT_FALSE(a->equals(*b, TileMask::g_allSet));
    // Equal hashes therefore do not mean equal tiles: a and b differ in colour, and only equals
    // can tell them apart. Tile c has the same two entries, 8 and 9, and differs from a just in
    // which pixels use them.
    EXPECT_EQ(hashOf(*a), hashOf(*b));
    EXPECT_NE(hashOf(*a), hashOf(*c));

    // A single-colour tile hashes its colour.
    auto single = make<SingleColorTile>(SINGLE_COLOR);
    single->setEntry(1, 0xaabbcc);
    hx::Crc16 colour;
    const uint32_t value = 0xaabbcc;
    colour.crc16_update(&value, 4);
    EXPECT_EQ(hashOf(*single), colour.value());
}

// ---- painting and pixel intake

TEST(TilePainting, FilteredPixelsBlendByTheirTopByte)
{
    struct Case {
        const char* what;
        hx::ColorFilter filter;
        uint32_t pixel;
        uint32_t destination;
        uint32_t painted;
    };
    hx::ColorFilter redOffset300;
    redOffset300.offsets[hx::ColorFilter::Red] = 300;
    // The offsets are written directly here, so the flag is set along with them.
    redOffset300.offsetsActive = true;
    // The arguments are pairs of offset and scale, for red, green and blue in this order and then
    // a fourth pair. The other tests build their green and blue filters the same way.
    const hx::ColorFilter redTwice(0, 2.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    // The top byte is transparency. At 0xff the grey 0x80 becomes 0x80 * 255 / 256 = 0x7f, one
    // less than before. At 0x80 the red 0xff becomes 0xff * 127 / 256 = 0x7e. An opaque pixel is
    // painted exactly, without that loss. The filter limits each channel to 255: 2 * 200 stops at
    // 0xff, while 2 * 100 gives 0xc8.
    const Case cases[] = {
        {"transparent over grey", kIdentity, 0xff000000, 0x808080, 0x7f7f7f},
        {"opaque paints itself", kIdentity, 0x00123456, 0x808080, 0x123456},
        {"half transparent", kIdentity, 0x80ff0000, 0x000000, 0x7e0000},
        {"red offset 300", redOffset300, 0x00003456, 0x000000, 0xff3456},
        {"red offset 300 on red", redOffset300, 0x00ff3456, 0x000000, 0xff3456},
        {"red scale 2 from 200", redTwice, 0x00c81020, 0x000000, 0xff1020},
        {"red scale 2 from 100", redTwice, 0x00641020, 0x000000, 0xc81020},
    };
    for (const Case& c : cases) {
        auto tile = make<TrueColorTile>(TRUE_COLOR);
        tile->setPixel(0, c.pixel);
        uint32_t picture[kTilePixels];
        std::fill(std::begin(picture), std::end(picture), c.destination);
        tile->CopyOut(picture, kTileSide, maskOf({0}), c.filter);
        EXPECT_EQ(picture[0], c.painted) << c.what;
        EXPECT_EQ(picture[1], c.destination) << c.what; // outside the mask
    }
}

TEST(TilePainting, TrueColourIntakeClearsTheTopByteOnlyForWholeTiles)
{
    std::vector<uint32_t> picture(20 * kTileSide, 0x12345678);
    const int stride = 20;
    const struct {
        const char* what;
        TileMask mask;
        uint32_t atPixel5;
        uint32_t atPixel6;
    } cases[] = {
        {"shared all-set mask", TileMask::g_allSet, 0x345678, 0x345678},
        {"mask with every bit", TileMask::filled(), 0x345678, 0x345678},
        {"one pixel", maskOf({5}), 0x12345678, 0x99},
        {"empty", TileMask(), 0x99, 0x99},
    };
    for (const auto& c : cases) {
        auto tile = make<TrueColorTile>(TRUE_COLOR);
        // Prefilled with a value the picture does not contain, so that a pixel left alone can be
        // told from one taken in.
        for (int n = 0; n < kTilePixels; ++n)
            tile->setPixel(n, 0x99);
        tile->CopyIn(picture.data(), stride, c.mask);
        EXPECT_EQ(tile->pixel(5), c.atPixel5) << c.what;
        EXPECT_EQ(tile->pixel(6), c.atPixel6) << c.what;
        // This comparison covers all 32 bits. After a whole intake the tile holds 0x345678 and the
        // picture 0x12345678, so the tile does not equal the very picture it was filled from.
        // Under a partial mask the top byte was kept and they match; an empty mask asks nothing.
        EXPECT_EQ(tile->equals(picture.data(), stride, c.mask), c.mask.count() != kTilePixels) << c.what;
    }
}

TEST(TilePainting, PaletteTilesShowTheLayerBeneathThroughTheirTransparentEntry)
{
    ColorTable table = greyTable();
    table[4] = 0xff112233; // a stored top byte is written as it is, unfiltered
    auto tile = makePalette(PALETTE_2);
    MemoryAtomList in = listOf(palettePayload({4, 253}));
    ASSERT_EQ(tile->deserialize(in, table), hx::NoError);

    // One word more than a row, so index 16 falls between rows 0 and 1 and stride + 15 is the last
    // pixel of row 1.
    const int stride = 17;
    std::vector<uint32_t> beneath(kTilePixels, 0x00abcdef);
    std::vector<uint32_t> picture(stride * kTileSide, 0x808080);
    // This form has no layer beneath to look through, so transparent pixels are written as the
    // stamp itself and nothing is blended with the picture.
    tile->CopyOut(picture.data(), stride, TileMask::g_allSet, kIdentity);
    EXPECT_EQ(picture[0], 0xff112233u);
    EXPECT_EQ(picture[1], TRANSPARENT_STAMP);
    EXPECT_EQ(picture[stride + 15], TRANSPARENT_STAMP);
    EXPECT_EQ(picture[16], 0x808080u); // between rows

    const hx::ColorFilter blueHalf(0, 1.0f, 0, 1.0f, 0, 0.5f, 0, 1.0f);
    std::fill(picture.begin(), picture.end(), 0x808080);
    // Given the layer beneath, pixel 1 takes its colour from there and then goes through the
    // filter: blue 0xef is 239, and half of it is 119 = 0x77. Pixel 0 has the stored top byte
    // 0xff, so what remains is the picture's 0x80 scaled to 0x7f.
    tile->CopyOut(picture.data(), stride, beneath.data(), kTileSide, maskOf({0, 1, 2}), blueHalf);
    EXPECT_EQ(picture[0], 0x7f7f7f + 0u) << std::hex << picture[0]; // top byte 0xff keeps the picture
    EXPECT_EQ(picture[1], 0x00abcd77u);
    EXPECT_EQ(picture[3], 0x808080u);

    // A single-colour tile has no transparent entry: its colour, filtered, everywhere asked.
    auto single = make<SingleColorTile>(SINGLE_COLOR);
    single->setEntry(1, 0x0000ff);
    std::fill(picture.begin(), picture.end(), 0);
    single->CopyOut(picture.data(), stride, beneath.data(), kTileSide, maskOf({7}), blueHalf);
    EXPECT_EQ(picture[7], 0x7fu);
    EXPECT_EQ(picture[8], 0u);
    // The form without a layer beneath leaves the filter out here too: blue stays 0xff, where the
    // call above painted 0x7f.
    single->CopyOut(picture.data(), stride, TileMask::g_allSet, blueHalf);
    EXPECT_EQ(picture[stride * 15 + 15], 0xffu);
}

// Whole tiles take a faster way than masked pixels: they must paint what the pixels painted one
// by one paint, with and without a filter, for opaque rows and for rows with a translucent pixel.
TEST(TilePainting, WholeTilesPaintAsTheirPixelsOneByOne)
{
    ColorTable table = greyTable();
    table[4] = 0x80112233;
    table[5] = 0x00405060;
    auto trueColour = make<TrueColorTile>(TRUE_COLOR);
    // Pixel 255 comes to 0x010100fd, whose top byte is 1, so the last row holds a pixel that is
    // not opaque, besides the one set in row 3.
    for (int n = 0; n < kTilePixels; ++n)
        trueColour->setPixel(n, 0x010203 * uint32_t(n));
    trueColour->setPixel(3 * kTileSide + 7, 0x40ff8000);
    auto palette = makePalette(PALETTE_4);
    std::vector<unsigned char> indices = palettePayload({5, 253, 5});
    // Row 0 now has a transparent pixel, row 1 a translucent one at column 2, and the other rows
    // are plain opaque, so each sort of row occurs in one tile.
    indices[kTileSide + 2] = 4;
    MemoryAtomList in = listOf(indices);
    ASSERT_EQ(palette->deserialize(in, table), hx::NoError);
    auto single = make<SingleColorTile>(SINGLE_COLOR);
    single->setEntry(5, table[5]);
    auto translucent = make<SingleColorTile>(SINGLE_COLOR);
    translucent->setEntry(4, table[4]);

    std::vector<uint32_t> beneath(kTilePixels);
    // Every pixel beneath has its own colour, so reading the layer at a wrong position shows in
    // the result.
    for (int n = 0; n < kTilePixels; ++n)
        beneath[n] = 0x00fedcba - uint32_t(n);
    using Paint = std::function<void(uint32_t*, int, const TileMask&, const hx::ColorFilter&)>;
    // The returned function keeps references to the tile and to beneath, not copies, so both must
    // live as long as the table of tiles below.
    const auto over = [&](const PaletteBasedTile& tile) -> Paint {
        return [&tile, &beneath](uint32_t* out, int stride, const TileMask& mask, const hx::ColorFilter& filter) {
            tile.CopyOut(out, stride, beneath.data(), kTileSide, mask, filter);
        };
    };
    const struct {
        const char* what;
        Paint paint;
    } tiles[] = {
        {"true colour", [&](uint32_t* out, int stride, const TileMask& mask,
                            const hx::ColorFilter& filter) { trueColour->CopyOut(out, stride, mask, filter); }},
        {"palette over the layer beneath", over(*palette)},
        {"single colour over the layer beneath", over(*single)},
        {"translucent single colour", over(*translucent)},
    };
    hx::ColorFilter redOffset;
    redOffset.offsets[hx::ColorFilter::Red] = 40;
    redOffset.offsetsActive = true;
    const hx::ColorFilter greenHalf(0, 1.0f, 0, 0.5f, 0, 1.0f, 0, 1.0f);
    // Nothing, an offset alone and a scale alone, so each part of the filter is tried by itself.
    const hx::ColorFilter filters[] = {kIdentity, redOffset, greenHalf};

    // Three spare words follow each row. The pictures are compared whole, spare words included, so
    // a fast path that writes past the end of a row fails.
    const int stride = 19;
    for (const auto& tile : tiles)
        for (const hx::ColorFilter& filter : filters) {
            std::vector<uint32_t> whole(stride * kTileSide, 0x00808080);
            // Both pictures must start alike, because translucent pixels mix with what is already
            // there. For the same reason the loop below paints each pixel exactly once.
            std::vector<uint32_t> oneByOne = whole;
            tile.paint(whole.data(), stride, TileMask::g_allSet, filter);
            for (int n = 0; n < kTilePixels; ++n)
                tile.paint(oneByOne.data(), stride, maskOf({n}), filter);
            // filter is a reference into the array, so the difference of the addresses is its
            // position: 0, 1 or 2.
            EXPECT_EQ(whole, oneByOne) << tile.what << ", filter " << (&filter - filters);
        }
}

TEST(ReferenceTiles, FingerprintCodesSampleTwoBitsOfBrightnessPerDiagonal)
{
    // s = 223 = 0b11011111 for white.
    const unsigned expected[] = {3, 3, 1, 3};
    // Read from the low end, the bit pairs of 223 are 11, 11, 01 and 11, and steps 0 to 3 along
    // the row pick them in that order. Position (1, 2) gives the same as (3, 0), because x + y
    // decides which pair is kept.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(ReferenceTile::code(0xffffff, x, 0), expected[x]) << x;
    EXPECT_EQ(ReferenceTile::code(0xffffff, 1, 2), expected[3]);

    auto tile = make<ReferenceTile>(REFERENCE);
    std::vector<uint32_t> picture(kTilePixels, 0xffffff);
    tile->CopyIn(picture.data(), kTileSide, TileMask::g_allSet);
    std::vector<uint32_t> grey(kTilePixels, 0);
    // No pixel holds the full brightness, only two bits of it, so painting has to put the grey
    // together from pixels on different diagonals. White comes back as 223 = 0xdf in each channel,
    // not as 255.
    tile->CopyOut(grey.data(), kTileSide, TileMask::g_allSet, kIdentity);
    for (uint32_t p : grey)
        ASSERT_EQ(p, 0xdfdfdfu);
}

TEST(ReferenceTiles, ARectangleMatchesUntilOnePixelsCodeChanges)
{
    std::vector<uint32_t> picture(kTilePixels);
    std::iota(picture.begin(), picture.end(), 0x203040u);
    auto tile = make<ReferenceTile>(REFERENCE);
    tile->CopyIn(picture.data(), kTileSide, TileMask::g_allSet);

    const int changedX = 6, changedY = 10; // on a diagonal that keeps the lowest bits
    std::vector<uint32_t> changed = picture;
    // The pixel is number 166 with blue 0x40 + 0xa6 = 0xe6. Bit 3 is clear there, so the exclusive
    // or adds 8 and does not subtract it.
    changed[changedY * kTileSide + changedX] ^= 0x00000008; // blue + 8 moves s by one
    // The loops below depend on this: if the change left the code as it was, every rectangle would
    // match and holdsChange would be the wrong expectation.
    ASSERT_NE(ReferenceTile::code(changed[changedY * kTileSide + changedX], changedX, changedY),
              tile->storedCode(changedX, changedY));

    // All 153 * 153 rectangles with edges from 0 to 16 are tried, including empty ones, where left
    // equals right or top equals bottom. Those hold no pixel and must match any picture.
    for (int top = 0; top <= 16; ++top)
        for (int bottom = top; bottom <= 16; ++bottom)
            for (int left = 0; left <= 16; ++left)
                for (int right = left; right <= 16; ++right) {
                    const hx::Rect rect(left, top, right, bottom);
                    ASSERT_TRUE(tile->equals(picture.data(), kTileSide, rect));
                    // The right and bottom edges lie outside the rectangle: one with right = 6
                    // does not hold the changed pixel, one with right = 7 can.
                    const bool holdsChange = left <= changedX && changedX < right && top <= changedY && changedY < bottom;
                    ASSERT_EQ(tile->equals(changed.data(), kTileSide, rect), !holdsChange)
                        << left << "," << top << "," << right << "," << bottom;
                }

    // Intake under a mask keeps the other pixels' codes.
    tile->CopyIn(changed.data(), kTileSide, maskOf({changedY * kTileSide + changedX}));
    EXPECT_TRUE(tile->equals(changed.data(), kTileSide, hx::Rect(0, 0, 16, 16)));
}
