// The QUV8 form of a layered bitmap's layers: the run codes, the palette, true-colour and DCT
// layer streams with their markers and coefficient images, the refusal of malformed or
// oversized layers, and a property test writing random regions of random tiles through the
// tile filter and reading them back into a second bitmap.
#include "bitmap_compression/LayeredBitmapEx.h"

#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/Quv8RunCodes.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "support/ByteLists.h"
#include "support/TileFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

using namespace service::bmp_processing;
using hx::mem::MemoryAtomList;

namespace {

using test_support::Bytes;
using test_support::bytesOf;
using test_support::dctTile;
using test_support::listOf;

// Joins the rectangles into one region. Right and bottom are exclusive: Rect(0, 0, 3, 2) covers 3
// x 2 = 6 positions.
hx::Region regionOf(std::initializer_list<hx::Rect> rects)
{
    hx::Region region;
    for (const hx::Rect& rect : rects)
        region.AddRect(rect);
    return region;
}

// A palette tile of the kind whose pixel n shows local entry (n * 7 + seed) mod N, entry i
// being palette index (seed + i) mod 250; a single-colour tile of index seed mod 250.
MicroTile* paletteTile(COLOR_GROUP kind, unsigned seed)
{
    // Kinds 1, 2 and 3 have 2, 4 and 16 local entries: for kind 3 the shift is 1 << 2 = 4, and 1
    // << 4 = 16. The single colour is handled apart because kind - 1 would be a negative shift.
    const unsigned entries = kind == SINGLE_COLOR ? 1 : 1u << (1 << (kind - 1));
    // One palette index per pixel, or a single one for a single-colour tile. The modulo 250 keeps
    // the indices below 255, which the reader refuses.
    Bytes payload(kind == SINGLE_COLOR ? 1 : kTilePixels);
    for (size_t n = 0; n < payload.size(); ++n)
        payload[n] = static_cast<uint8_t>((seed + (n * 7 + seed) % entries) % 250);
    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(kind));
    MemoryAtomList list = listOf(payload);
    EXPECT_EQ(tile->deserialize(list, ColorTable(kPaletteSize, 0)), hx::NoError);
    return tile;
}

// Pixel n gets the wire value seed * 977 + n * 31, cut to 16 bits; with seed 1, pixel 2 gets 977 +
// 62 = 1039. The same seed gives the same tile, so tests can rebuild a tile to compare with.
MicroTile* trueColorTile(unsigned seed)
{
    auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
    for (int n = 0; n < kTilePixels; ++n)
        tile->setPixel(n, TrueColorTile::fromWire(static_cast<uint16_t>(seed * 977 + n * 31)));
    return tile;
}

// The cast relies on the DCT layer holding nothing but DctTile objects. An empty position stays a
// null pointer, which callers check for.
const DctTile* dctAt(const LayeredBitmapEx& bitmap, int32_t x, int32_t y)
{
    return static_cast<const DctTile*>(bitmap.GetTile(hx::Point(x, y), LAYER_DCT));
}

// The tile's kind and content: the wire form of palette and true-colour tiles, by which they
// come back bit-exact, and the coefficients of DCT tiles.
Bytes payloadOf(const MicroTile* tile)
{
    // A missing tile gives an empty list. A present tile gives at least its kind byte, so empty()
    // alone tells the two apart in the snapshots.
    if (!tile)
        return {};
    MemoryAtomList list;
    // The kind picks the concrete class for the casts below. DCT coefficients are taken as raw
    // memory, two bytes each, which is the layout receivedDct() adds up.
    const COLOR_GROUP kind = tile->GetType();
    if (kind == TRUE_COLOR)
        static_cast<const TrueColorTile*>(tile)->serialize(list);
    else if (kind == DCT)
        list.push_back(static_cast<const DctTile*>(tile)->coefficients().data(), 2 * DctTile::kCoefficients);
    else
        static_cast<const PaletteBasedTile*>(tile)->serialize(list);
    Bytes bytes = bytesOf(list);
    // With the kind in front, tiles of different kinds compare unequal even if their content bytes
    // match. A caller that wants only the wire bytes has to skip the first one.
    bytes.insert(bytes.begin(), static_cast<uint8_t>(kind));
    return bytes;
}

// One layer written from `from` and read into `to` over the same region.
struct LayerTrip {
    int written = 0;
    Bytes runs;
    Bytes data;
    hx::ErrorID read = hx::NoError;
};

LayerTrip roundTrip(const LayeredBitmapEx& from, LayeredBitmapEx& to, LAYER layer, const hx::Region& region,
                    hx::BitArray& changed)
{
    LayerTrip trip;
    MemoryAtomList runs;
    MemoryAtomList data;
    // The null grids and the false flag switch the tile filter off, so each tile of the region is
    // written.
    trip.written = from.serialize_quv8_format(runs, data, layer, region, nullptr, false, nullptr, nullptr);
    // The bytes are copied out before the read, because reading drains both lists.
    trip.runs = bytesOf(runs);
    trip.data = bytesOf(data);
    trip.read = to.deserialize_quv8_format(layer, region, false, runs, data, changed);
    // The reader has to take exactly what the writer produced; a leftover byte would be misread as
    // the start of the next layer in a shared data list.
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(data.empty());
    return trip;
}

} // namespace

TEST(Quv8RunCodes, EachPairTakesTheFirstFormWideEnoughAndDecodesBack)
{
    struct Case {
        RunCode code;
        Bytes bytes;
    };
    // The leading bits choose the field widths, skip first and then run - 1. One byte: 00 has 5
    // and 1 bits, 01 has 4 and 2, 10 has 1 and 5. Two bytes: 1100 has 3 and 9, 1101 has 9 and 3,
    // 1110 has 6 and 6. Four bytes: 1111 has 14 and 14. So (20, 3) is 1101 followed by 20 * 8 + 2
    // = 0x0a2, which gives d0 a2.
    const Case cases[] = {
        {{0, 1}, {0x00}},
        {{0, 2}, {0x01}},
        {{31, 1}, {0x3e}},                  // prefix 00
        {{15, 4}, {0x7f}},                  // prefix 01
        {{1, 32}, {0xbf}},                  // prefix 10
        {{7, 512}, {0xcf, 0xff}},           // 1100
        {{20, 3}, {0xd0, 0xa2}},            // 1101, though 1110 would be as short
        {{63, 64}, {0xef, 0xff}},           // 1110
        {{64, 1}, {0xd2, 0x00}},            // a skip of 7 bits: 1101
        {{16383, 16384}, {0xff, 0xff, 0xff, 0xff}},
        {{32, 1}, {0xd1, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code.skip << ", " << c.code.run);
        uint8_t out[4] = {};
        const size_t size = EncodeActiveTiles(c.code, out);
        ASSERT_EQ(Bytes(out, out + size), c.bytes);
        // The start value 99, 99 matches no case, so a decoder that leaves the result untouched
        // fails the comparison.
        RunCode back{99, 99};
        EXPECT_EQ(DecodeActiveTiles(c.bytes.data(), c.bytes.size(), back), size);
        EXPECT_EQ(back.skip, c.code.skip);
        EXPECT_EQ(back.run, c.code.run);
        // cut short by a byte, no code is read
        if (size > 1) {
            EXPECT_EQ(DecodeActiveTiles(c.bytes.data(), size - 1, back), 0u);
        }
    }
    uint8_t out[4];
    // The widest form ends at a skip of 16383 and a run of 16384, and a run of 0 has no code
    // because run - 1 is stored. The encoder answers all three with size 0.
    EXPECT_EQ(EncodeActiveTiles({16384, 1}, out), 0u);
    EXPECT_EQ(EncodeActiveTiles({0, 16385}, out), 0u);
    EXPECT_EQ(EncodeActiveTiles({0, 0}, out), 0u);
}

TEST(Quv8RunCodes, WriterAndReaderAgreeOnEveryPosition)
{
    struct Case {
        const char* positions; // a = active, i = inactive
        Bytes codes;
    };
    // Each code is a number of inactive positions followed by a number of active ones. "aiiaai"
    // splits into (0, 1), (2, 2) and, for the last i, (1, 1), which are the bytes 00, 05 and 02.
    const Case cases[] = {
        {"", {}},
        {"iiiii", {0x0a}}, // a layer ending inactive gets one active position beyond it
        {"aiiaai", {0x00, 0x05, 0x02}},
        {"aaa", {0x40 | 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positions);
        RunCodeWriter writer;
        for (const char* p = c.positions; *p; ++p)
            *p == 'a' ? writer.active() : writer.inactive();
        MemoryAtomList runs;
        // The writer can only close a pair once it knows that the run is over, so finish() has to
        // be called to get the last code out.
        writer.finish(runs);
        EXPECT_EQ(bytesOf(runs), c.codes);
    }

    // The fixed seed makes each run of the test draw the same positions. Lists have 0 to 2999
    // positions, and the density varies the mix of long skips and long runs.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<bool> positions(random() % 3000);
        const unsigned density = random() % 100;
        for (size_t n = 0; n < positions.size(); ++n)
            positions[n] = random() % 100 < density;
        RunCodeWriter writer;
        for (bool active : positions)
            active ? writer.active() : writer.inactive();
        MemoryAtomList runs;
        writer.finish(runs);
        // The reader takes the codes over when it is constructed, which is why the run list is
        // empty before the first next().
        RunCodeReader reader(runs);
        EXPECT_TRUE(runs.empty());
        // The loop is bounded by the number of positions and not by the codes: after a layer that
        // ends inactive, the codes hold one more active position that belongs to nothing.
        for (size_t n = 0; n < positions.size(); ++n) {
            bool active = false;
            ASSERT_EQ(reader.next(active), hx::NoError);
            ASSERT_EQ(active, positions[n]) << n;
        }
    }

    // codes that end before the positions do
    MemoryAtomList shortRuns = listOf({0x02}); // (1, 1): two positions
    // The pair (1, 1) answers one inactive and one active position. The third call finds no code
    // left and must report an error instead of making up a position.
    RunCodeReader reader(shortRuns);
    bool active = false;
    EXPECT_EQ(reader.next(active), hx::NoError);
    EXPECT_EQ(reader.next(active), hx::NoError);
    EXPECT_EQ(reader.next(active), hx::hx_WrongFormat);
}

TEST(Quv8Layers, AnEmptyRegionWritesNothingAndAnEmptyRunListChangesNothing)
{
    LayeredBitmapEx from(hx::Point(4, 4));
    from.SetTile(hx::Point(0, 0), LAYER_PALETTE, paletteTile(PALETTE_4, 1));
    from.SetTile(hx::Point(0, 0), LAYER_TRUECOLOR, trueColorTile(1));
    LayeredBitmapEx to(hx::Point(4, 4));
    to.SetTile(hx::Point(1, 1), LAYER_PALETTE, paletteTile(SINGLE_COLOR, 3));
    to.SetTile(hx::Point(1, 1), LAYER_TRUECOLOR, trueColorTile(3));
    hx::BitArray changed(hx::Point(4, 4));
    for (LAYER layer : {LAYER_PALETTE, LAYER_TRUECOLOR}) {
        SCOPED_TRACE(layer);
        // Without positions the writer puts out no code at all, and the reader accepts the empty
        // lists without touching the tile at (1, 1).
        const LayerTrip trip = roundTrip(from, to, layer, hx::Region(), changed);
        EXPECT_EQ(trip.written, 0);
        EXPECT_TRUE(trip.runs.empty());
        EXPECT_TRUE(trip.data.empty());
        EXPECT_EQ(trip.read, hx::NoError);
        // an empty run list over a real region empties nothing either
        MemoryAtomList runs;
        // These three bytes must still be there afterwards: with no run codes the reader leaves
        // the data list alone. This differs from codes that name the positions as inactive, which
        // do empty them.
        MemoryAtomList data = listOf({1, 2, 3});
        EXPECT_EQ(to.deserialize_quv8_format(layer, hx::Region(hx::Rect(0, 0, 4, 4)), false, runs, data, changed),
                  hx::NoError);
        EXPECT_EQ(data.length(), 3u);
        EXPECT_NE(to.GetTile(hx::Point(1, 1), layer), nullptr);
    }
    EXPECT_EQ(changed.countBits(), 0);
}

TEST(Quv8Layers, AnAllInactiveRegionIsOneCodeAndEmptiesTheReceiversPositions)
{
    LayeredBitmapEx from(hx::Point(8, 8));
    // The layers are allocated but hold no tiles, so the sender has a layer to write in which each
    // position is inactive.
    from.Allocate(LAYER_PALETTE, hx::Point(8, 8));
    from.Allocate(LAYER_TRUECOLOR, hx::Point(8, 8));
    const hx::Region region = regionOf({hx::Rect(0, 0, 3, 2), hx::Rect(5, 4, 7, 6)}); // 10 positions
    for (LAYER layer : {LAYER_PALETTE, LAYER_TRUECOLOR}) {
        SCOPED_TRACE(layer);
        LayeredBitmapEx to(hx::Point(8, 8));
        // The receiver is full, with 64 tiles, so that the 6 + 4 positions emptied by the region
        // can be counted against the 54 that must stay.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                to.SetTile(hx::Point(x, y), layer,
                           layer == LAYER_PALETTE ? paletteTile(SINGLE_COLOR, x) : trueColorTile(x));
        hx::BitArray changed(hx::Point(8, 8));
        const LayerTrip trip = roundTrip(from, to, layer, region, changed);
        EXPECT_EQ(trip.runs, Bytes{0x14}); // (10, 1)
        EXPECT_TRUE(trip.data.empty());
        EXPECT_EQ(trip.read, hx::NoError);
        // The two layer arguments form a range whose end is excluded, so LAYER(layer + 1) limits
        // the count to this one layer.
        EXPECT_EQ(to.GetNumberTiles(region, layer, LAYER(layer + 1)), 0);
        EXPECT_EQ(to.GetNumberTiles(hx::Region(hx::Rect(0, 0, 8, 8)), layer, LAYER(layer + 1)), 64 - 10);
        // Emptying a position does not mark it; the grid of changes records received tiles only.
        EXPECT_EQ(changed.countBits(), 0);
    }
}

TEST(Quv8Layers, PaletteTilesCarryAHeaderPerKindChangeAndCountBytesOfUpToFifteenTiles)
{
    struct Case {
        const char* kinds; // digits: the kind of each tile of row 0
        Bytes markers;     // the marker bytes in order; -1 for a tile
    };
    constexpr uint8_t T = 0xff; // stands for a tile's payload
    // A header is 0x80 plus the kind and is followed by one tile. Further tiles of that kind come
    // after a byte holding their count minus 1, up to 14 for fifteen tiles. In "22211" the header
    // 0x82 brings one tile and the byte 1 two more; then 0x81 brings one tile and the byte 0 one
    // more. Seventeen equal kinds need 1 + 15 + 1 and thus a second count byte.
    const Case cases[] = {
        {"22211", {0x82, T, 1, T, T, 0x81, T, 0, T}},
        {"0000000000000000", {0x80, T, 14, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T}},
        {"00000000000000000", {0x80, T, 14, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, 0, T}},
        {"3030", {0x83, T, 0x80, T, 0x83, T, 0x80, T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        const int32_t n = static_cast<int32_t>(strlen(c.kinds));
        LayeredBitmapEx from(hx::Point(n, 1));
        Bytes expected;
        size_t tile = 0;
        for (int32_t x = 0; x < n; ++x)
            from.SetTile(hx::Point(x, 0), LAYER_PALETTE, paletteTile(COLOR_GROUP(c.kinds[x] - '0'), x + 1));
        for (uint8_t marker : c.markers) {
            if (marker != T) {
                expected.push_back(marker);
                continue;
            }
            // The tiles are used up from left to right, one for each T in the marker list. The
            // first byte of payloadOf() is the test's own kind byte and not part of the stream, so
            // it is left out.
            const Bytes payload = payloadOf(from.GetTile(hx::Point(int32_t(tile++), 0), LAYER_PALETTE));
            expected.insert(expected.end(), payload.begin() + 1, payload.end());
        }
        // The receiver starts with a grid of 0 x 0, so the read itself has to grow it to n x 1.
        LayeredBitmapEx to(hx::Point(0, 0));
        hx::BitArray changed(hx::Point(n, 1));
        const LayerTrip trip = roundTrip(from, to, LAYER_PALETTE, hx::Region(hx::Rect(0, 0, n, 1)), changed);
        EXPECT_EQ(trip.written, n);
        EXPECT_EQ(trip.data, expected);
        ASSERT_EQ(trip.read, hx::NoError);
        EXPECT_EQ(to.size(), hx::Point(n, 1));
        for (int32_t x = 0; x < n; ++x)
            EXPECT_EQ(payloadOf(to.GetTile(hx::Point(x, 0), LAYER_PALETTE)),
                      payloadOf(from.GetTile(hx::Point(x, 0), LAYER_PALETTE)));
        EXPECT_EQ(changed.countBits(), n);
    }
}

// A malformed layer stops the read: the positions read before it keep their new tiles and
// marks, the positions after it keep what they had.
TEST(Quv8Layers, AMalformedLayerStopsTheReadWhereItGoesWrong)
{
    const Bytes single7 = {0x80, 7};
    struct Case {
        const char* name;
        LAYER layer;
        Bytes runs;
        Bytes data;
        int readPositions; // positions of row 0 that received a tile before the fault
    };
    // the run codes 0x42 make all three positions active, 0x01 the first two
    Bytes trueColor(TrueColorTile::kPayloadBytes, 0x11);
    // One whole payload followed by a second that lacks its last byte: position 0 can be read,
    // position 1 cannot.
    Bytes shortTrueColor = trueColor;
    shortTrueColor.insert(shortTrueColor.end(), trueColor.begin(), trueColor.end() - 1);
    // The data bytes follow the palette stream's rules: 0x80, 7 is a header with a tile of index
    // 7, and 0x00, 8 one more tile of index 8. In the first case both tiles arrive, and the third
    // position then finds no run code. The byte 0x01 is a count, which means nothing while no
    // header has set a kind. 0x84 would be kind 4.
    const Case cases[] = {
        {"run codes end early", LAYER_PALETTE, {0x01}, {0x80, 7, 0x00, 8}, 2},
        {"data ends inside a payload", LAYER_PALETTE, {0x42}, {0x80, 7, 0x83, 1, 2}, 1},
        {"header names a kind beyond the palette", LAYER_PALETTE, {0x42}, {0x80, 7, 0x84, 7}, 1},
        {"count byte before any header", LAYER_PALETTE, {0x42}, {0x01, 7, 7, 7}, 0},
        {"palette index 255", LAYER_PALETTE, {0x42}, {0x80, 7, 0x80, 255}, 1},
        {"true colour ends inside a payload", LAYER_TRUECOLOR, {0x42}, shortTrueColor, 1},
        {"true-colour run codes end early", LAYER_TRUECOLOR, {0x00}, trueColor, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayeredBitmapEx to(hx::Point(3, 1));
        for (int32_t x = 0; x < 3; ++x)
            to.SetTile(hx::Point(x, 0), c.layer, c.layer == LAYER_PALETTE ? paletteTile(PALETTE_2, 40) : trueColorTile(40));
        // The three old tiles are built from the same seed, so the payload of one of them can be
        // compared with each position.
        const Bytes before = payloadOf(to.GetTile(hx::Point(2, 0), c.layer));
        MemoryAtomList runs = listOf(c.runs);
        MemoryAtomList data = listOf(c.data);
        hx::BitArray changed(hx::Point(3, 1));
        EXPECT_EQ(to.deserialize_quv8_format(c.layer, hx::Region(hx::Rect(0, 0, 3, 1)), false, runs, data, changed),
                  hx::hx_WrongFormat);
        EXPECT_EQ(changed.countBits(), c.readPositions);
        for (int32_t x = 0; x < c.readPositions; ++x)
            EXPECT_NE(payloadOf(to.GetTile(hx::Point(x, 0), c.layer)), before);
        // Starts one past the position where the read failed; nothing is checked about that
        // position itself.
        for (int32_t x = c.readPositions + 1; x < 3; ++x)
            EXPECT_EQ(payloadOf(to.GetTile(hx::Point(x, 0), c.layer)), before) << x;
    }
}

TEST(Quv8Layers, RegionsBeyondTheCapsAreRefusedBeforeAnythingChanges)
{
    // 1023 x 16 + 15 = 16383 positions, the most one layer may visit
    const hx::Region largest = regionOf({hx::Rect(0, 0, 1023, 16), hx::Rect(0, 16, 15, 17)});
    // One position more than the cap, 16368 + 16 = 16384. An all-inactive layer of that size would
    // need a skip of 16384, which no run code can hold.
    const hx::Region tooMany = regionOf({hx::Rect(0, 0, 1023, 16), hx::Rect(0, 16, 16, 17)});
    LayeredBitmapEx from(hx::Point(1024, 17));
    from.Allocate(LAYER_PALETTE, from.size());
    hx::StatBitArray pending(from.size());
    pending.Set();
    hx::StatBitArray sent(from.size());
    MemoryAtomList runs;
    MemoryAtomList data;
    EXPECT_EQ(from.serialize_quv8_format(runs, data, LAYER_PALETTE, tooMany, &pending, true, nullptr, &sent), -1);
    EXPECT_TRUE(runs.empty());
    // The rectangle ends at row 18 while the grid has 17 rows. Its size of 2 x 17 is far below the
    // cap, so it is the position that gets it refused.
    EXPECT_EQ(from.serialize_quv8_format(runs, data, LAYER_PALETTE, regionOf({hx::Rect(1, 1, 3, 18)}), &pending,
                                         true, nullptr, &sent),
              -1); // outside the grid
    EXPECT_TRUE(runs.empty());
    // The largest region is accepted and returns 0, since the layer has no tiles. The -1 of the
    // refusals is thus distinct from a layer that sends nothing.
    EXPECT_EQ(from.serialize_quv8_format(runs, data, LAYER_PALETTE, largest, &pending, true, nullptr, &sent), 0);
    EXPECT_EQ(bytesOf(runs), (Bytes{0xff, 0xff, 0xc0, 0x00})); // (16383, 1)
    EXPECT_TRUE(data.empty());

    struct Case {
        hx::Rect rect;
        hx::Point changedSize;
        hx::ErrorID expected;
    };
    // A region reaching 1025 in either direction is refused as too large even though the grid of
    // changes covers it. A negative edge, or a grid of changes smaller than the region, is a wrong
    // parameter instead.
    const Case cases[] = {
        {hx::Rect(1000, 0, 1025, 1), hx::Point(1025, 1), hx::hx_OutOfRessource},
        {hx::Rect(0, 1023, 1, 1025), hx::Point(1, 1025), hx::hx_OutOfRessource},
        {hx::Rect(-1, 0, 1, 1), hx::Point(2, 1), hx::hx_WrongParameter},
        {hx::Rect(0, 0, 4, 4), hx::Point(4, 3), hx::hx_WrongParameter}, // the changed grid is too small
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.right << " x " << c.rect.bottom);
        for (LAYER layer : {LAYER_PALETTE, LAYER_TRUECOLOR, LAYER_DCT}) {
            LayeredBitmapEx to(hx::Point(2, 2));
            MemoryAtomList someRuns = listOf({0x00});
            MemoryAtomList someData = listOf({0x80, 1});
            hx::BitArray changed(c.changedSize);
            EXPECT_EQ(to.deserialize_quv8_format(layer, hx::Region(c.rect), false, someRuns, someData, changed),
                      c.expected);
            // The receiver keeps its size and gets no new layer, so the checks have to come before
            // the read grows or allocates anything.
            EXPECT_EQ(to.size(), hx::Point(2, 2));
            EXPECT_FALSE(to.hasLayer(layer));
        }
    }
}

namespace {

// Random pictures, regions and tile-filter grids, with a model of what the filter lets pass.
class Quv8Property : public ::testing::Test {
protected:
    // Gives 0 to n - 1. n must not be 0, because it is the divisor.
    unsigned below(unsigned n) { return mRandom() % n; }

    // Joins up to three rectangles, which may overlap; with none the region is empty. Each is at
    // least 1 x 1 and stays inside `size`: with a width of 10 and left at 7, below(3) gives 0 to 2
    // and right is 8 to 10.
    hx::Region randomRegion(const hx::Point& size)
    {
        hx::Region region;
        for (unsigned n = below(4); n > 0; --n) {
            const int32_t left = int32_t(below(size.x)), top = int32_t(below(size.y));
            region.AddRect(hx::Rect(left, top, left + 1 + int32_t(below(size.x - left)),
                                    top + 1 + int32_t(below(size.y - top))));
        }
        return region;
    }

    // A tile of the layer at about `percent` of the positions.
    void fillRandom(LayeredBitmapEx& bitmap, LAYER layer, unsigned percent)
    {
        // Allocating first means that the layer exists even if no position draws a tile.
        bitmap.Allocate(layer, bitmap.size());
        for (int32_t y = 0; y < bitmap.size().y; ++y)
            for (int32_t x = 0; x < bitmap.size().x; ++x)
                if (below(100) < percent)
                    bitmap.SetTile(hx::Point(x, y), layer, randomTile(layer));
    }

    MicroTile* randomTile(LAYER layer)
    {
        if (layer == LAYER_PALETTE)
            return paletteTile(COLOR_GROUP(below(4)), mRandom());
        if (layer == LAYER_DCT)
            return dctTile(mRandom());
        return trueColorTile(mRandom());
    }

    // Null a third of the time, else a grid of random bits.
    std::unique_ptr<hx::StatBitArray> randomGrid(const hx::Point& size)
    {
        if (below(3) == 0)
            return nullptr;
        auto grid = std::make_unique<hx::StatBitArray>(size);
        // below(101) reaches both 0 and 100 percent, so grids that block everything and grids that
        // pass everything can occur.
        const unsigned percent = below(101);
        for (int32_t y = 0; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x)
                if (below(100) < percent)
                    grid->Set(x, y);
        return grid;
    }

    // The model of one filter grid: a missing grid lets each position pass, and a position outside
    // an existing grid does not pass.
    static bool isSet(const hx::StatBitArray* grid, int32_t x, int32_t y)
    {
        return !grid || (x < grid->width() && y < grid->height() && grid->IsSet(x, y));
    }

    // The constant seed gives the same sequence of rounds each time, so a failing round number can
    // be reproduced.
    std::mt19937 mRandom{58};
};

using Snapshot = std::vector<Bytes>;

// What a DCT position holds after receiving `sent`: with a difference added to what it had.
Bytes receivedDct(const Bytes& had, const Bytes& sent, bool delta)
{
    // Where the receiver had no tile, the difference counts from zero and is therefore the sent
    // tile itself.
    if (!delta || had.empty())
        return sent;
    Bytes sum = sent;
    // Starts at 1 because index 0 is the kind byte, which the copy of `sent` already supplies.
    // Coefficients are 16-bit values with the low byte first, and the sum wraps at 16 bits: ff ff
    // (-1) plus 02 00 (2) gives 01 00 (1).
    for (size_t n = 1; n + 1 < sum.size(); n += 2) {
        const uint16_t value = uint16_t(had[n] | had[n + 1] << 8) + uint16_t(sent[n] | sent[n + 1] << 8);
        sum[n] = uint8_t(value);
        sum[n + 1] = uint8_t(value >> 8);
    }
    return sum;
}

// Tiles are stored row by row, so position (x, y) is entry y * size.x + x. `size` is the sender's
// and can be larger than the receiver's grid before the read; positions beyond that grid are then
// expected to count as empty.
Snapshot snapshot(const LayeredBitmapEx& bitmap, LAYER layer, const hx::Point& size)
{
    Snapshot tiles;
    for (int32_t y = 0; y < size.y; ++y)
        for (int32_t x = 0; x < size.x; ++x)
            tiles.push_back(payloadOf(bitmap.GetTile(hx::Point(x, y), layer)));
    return tiles;
}

// With QUV8_FUZZ_SEEDS naming a directory, the layers written go there as inputs of the
// layer reader's fuzz target: flags (layer, delta), rectangle count, rectangles as four
// 16-bit numbers, the run list's 16-bit length, the run list and the data list.
void keepSeed(LAYER layer, bool delta, const hx::Region& region, const Bytes& runs, const Bytes& data, int number)
{
    const char* dir = std::getenv("QUV8_FUZZ_SEEDS");
    if (!dir)
        return;
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    Bytes input = {static_cast<uint8_t>(layer | (delta ? 4 : 0)), static_cast<uint8_t>(rects.size())};
    // Writes the low 16 bits of a number, low byte first.
    auto put16 = [&input](uint32_t v) {
        input.push_back(static_cast<uint8_t>(v));
        input.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const hx::Rect& rect : rects)
        for (int32_t v : {rect.left, rect.top, rect.right, rect.bottom})
            put16(static_cast<uint32_t>(v));
    put16(static_cast<uint32_t>(runs.size()));
    input.insert(input.end(), runs.begin(), runs.end());
    input.insert(input.end(), data.begin(), data.end());
    std::ofstream(std::string(dir) + "/property-" + std::to_string(number) + "-" + std::to_string(layer),
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
}

} // namespace

// Layers written one after the other into one data list come back in a second bitmap (of
// another size, holding tiles of its own): in the region, the positions the filter passes
// hold the sender's tiles bit-exact (DCT tiles, with the delta flag, added to the receiver's)
// and are marked; the others are empty, except that DCT tiles stay; outside the region
// nothing changes. The filter's pending and sent grids end as the model says.
TEST_F(Quv8Property, RandomRegionsOfRandomTilesComeBackThroughTheFilter)
{
    // Writing and reading both follow this order. The layers share one data list without
    // separators, so another order on one side would read one layer's bytes as another's.
    const LAYER layers[] = {LAYER_PALETTE, LAYER_TRUECOLOR, LAYER_DCT};
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const hx::Point size(1 + int32_t(below(20)), 1 + int32_t(below(12)));
        LayeredBitmapEx from(size);
        for (LAYER layer : layers)
            fillRandom(from, layer, below(101));
        // The receiver's sides range from 0 up to the sender's, so in many rounds the read has to
        // grow it.
        LayeredBitmapEx to(hx::Point(int32_t(below(size.x + 1)), int32_t(below(size.y + 1))));
        // About half of the receiver's layers are left out, which makes the read deal with layers
        // that are not there yet.
        for (LAYER layer : layers)
            if (below(2))
                fillRandom(to, layer, 50);
        const hx::Region region = randomRegion(size);
        std::unique_ptr<hx::StatBitArray> pending = randomGrid(size);
        // One coarse bit stands for a block of 3 x 3 positions, and the size is rounded up so that
        // a partial block has a bit: a width of 20 gives 22 / 3 = 7 columns.
        const std::unique_ptr<hx::StatBitArray> coarse = randomGrid(hx::Point((size.x + 2) / 3, (size.y + 2) / 3));
        std::unique_ptr<hx::StatBitArray> sent = randomGrid(size);
        const bool clear = below(2);
        const bool delta = below(2);
        // The model works on copies taken now, because writing the layers changes the real pending
        // and sent grids.
        hx::StatBitArray modelPending = pending ? *pending : hx::StatBitArray();
        hx::StatBitArray modelSent = sent ? *sent : hx::StatBitArray();

        // the model: which positions each layer sends
        std::vector<std::vector<bool>> passes;
        // The layers have to be modelled in the order in which they are written. With `clear`, a
        // position sent by one layer loses its pending bit and is closed to the layers after it; a
        // position without a tile keeps the bit, so a later layer can still send it.
        for (LAYER layer : layers) {
            std::vector<bool> sends(size_t(size.x * size.y));
            for (int32_t y = 0; y < size.y; ++y) {
                for (int32_t x = 0; x < size.x; ++x) {
                    const hx::Point p(x, y);
                    if (!region.PointInRegion(p) || !from.GetTile(p, layer)
                        || !isSet(pending ? &modelPending : nullptr, x, y) || !isSet(coarse.get(), x / 3, y / 3))
                        continue;
                    sends[size_t(y * size.x + x)] = true;
                    if (clear && pending)
                        modelPending.Reset(x, y);
                    if (sent)
                        modelSent.Set(x, y);
                }
            }
            passes.push_back(sends);
        }

        MemoryAtomList data;
        // Each layer has a run list of its own, while the data of all of them is appended to the
        // one list.
        std::vector<MemoryAtomList> runs(std::size(layers));
        for (size_t l = 0; l < std::size(layers); ++l) {
            const int written = from.serialize_quv8_format(runs[l], data, layers[l], region, pending.get(), clear,
                                                           coarse.get(), sent.get());
            EXPECT_EQ(written, std::count(passes[l].begin(), passes[l].end(), true));
        }
        EXPECT_TRUE(!pending || pending->equals(modelPending));
        EXPECT_TRUE(!sent || sent->equals(modelSent));

        std::vector<Snapshot> before;
        for (LAYER layer : layers)
            before.push_back(snapshot(to, layer, size));
        // One grid collects the marks of all three layers, so in the end it has to equal the union
        // of what they sent.
        hx::BitArray changed(size);
        for (size_t l = 0; l < std::size(layers); ++l) {
            // Has to run before the read, which drains the lists. The data saved for a layer still
            // includes the layers after it, as they follow in the same list.
            keepSeed(layers[l], delta, region, bytesOf(runs[l]), bytesOf(data), round);
            ASSERT_EQ(to.deserialize_quv8_format(layers[l], region, delta, runs[l], data, changed), hx::NoError);
        }
        EXPECT_TRUE(data.empty());

        for (size_t l = 0; l < std::size(layers); ++l) {
            const Snapshot after = snapshot(to, layers[l], size);
            const Snapshot sender = snapshot(from, layers[l], size);
            for (int32_t y = 0; y < size.y; ++y) {
                for (int32_t x = 0; x < size.x; ++x) {
                    const size_t n = size_t(y * size.x + x);
                    const bool inRegion = region.PointInRegion(hx::Point(x, y));
                    // The default is that nothing changes. It holds outside the region, and inside
                    // it for DCT positions that were not sent; the other layers lose such tiles.
                    Bytes expected = before[l][n];
                    if (passes[l][n])
                        expected = layers[l] == LAYER_DCT ? receivedDct(before[l][n], sender[n], delta) : sender[n];
                    else if (inRegion && layers[l] != LAYER_DCT)
                        expected.clear();
                    ASSERT_EQ(after[n], expected) << "layer " << layers[l] << " at " << x << ", " << y;
                }
            }
        }
        for (int32_t y = 0; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x)
                ASSERT_EQ(changed.IsSet(x, y), passes[0][size_t(y * size.x + x)] || passes[1][size_t(y * size.x + x)]
                                                   || passes[2][size_t(y * size.x + x)]);
    }
}

namespace {

// Splits a number into four bytes, low byte first: 513 = 0x0201 becomes 01 02 00 00. The tile
// count in front of a DCT rectangle's run codes has this form.
Bytes le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// 513 DCT tiles in a rectangle 32 wide: rows 0-15 full, so that the 512th tile ends row 15,
// and one tile at (5, 16).
class Quv8DctLayer : public ::testing::Test {
protected:
    Quv8DctLayer() : mFrom(hx::Point(32, 18))
    {
        // Each tile has its own seed, 0 to 511 by position and 999 for the last, so that tiles put
        // at the wrong place can be noticed.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x)
                mFrom.SetTile(hx::Point(x, y), LAYER_DCT, dctTile(x + 32 * y));
        mFrom.SetTile(hx::Point(5, 16), LAYER_DCT, dctTile(999));
    }

    // The region covers 576 positions for 513 tiles. Row 17 and all of row 16 but one position are
    // empty.
    const hx::Region mRegion{hx::Rect(0, 0, 32, 18)};
    LayeredBitmapEx mFrom;
};

} // namespace

TEST_F(Quv8DctLayer, A513TileRectangleTravelsAsImagesOf512And1ResumingAtTheNextRow)
{
    MemoryAtomList runs;
    MemoryAtomList data;
    ASSERT_EQ(mFrom.serialize_quv8_format(runs, data, LAYER_DCT, mRegion, nullptr, false, nullptr, nullptr), 513);
    // the count, then 512 active positions and (after x 0-4 of row 16) one more; the positions
    // after the last tile are not visited
    EXPECT_EQ(bytesOf(runs), concat({le32(513), {0xc1, 0xff, 0x0a}}));

    // The images are read from a copy because reading uses the list up, and `data` is still needed
    // for the real read further down.
    MemoryAtomList images(data);
    int tilesSeen = 0;
    // An image of n tiles is n tiles wide and one high, whatever the shape of the rectangle. 512
    // is the most that goes into one image here, and the remaining tile gets an image of its own.
    for (int n : {512, 1}) {
        EXPECT_EQ(LayeredBitmapEx::gSharedCoder.readCoefficients(images, {n, 1},
                                                                 [&](jvirt_barray_ptr const*, const jpeg_decompress_struct&) { tilesSeen += n; }),
                  hx::NoError);
    }
    EXPECT_TRUE(images.empty());
    EXPECT_EQ(tilesSeen, 513);

    LayeredBitmapEx to(hx::Point(1, 1));
    hx::BitArray changed(hx::Point(32, 18));
    ASSERT_EQ(to.deserialize_quv8_format(LAYER_DCT, mRegion, false, runs, data, changed), hx::NoError);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(changed.countBits(), 513);
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const DctTile* sent = dctAt(mFrom, x, y);
            const DctTile* received = dctAt(to, x, y);
            // Both sides have to agree on which positions are empty before the tiles themselves
            // are compared.
            ASSERT_EQ(received != nullptr, sent != nullptr) << x << ", " << y;
            ASSERT_TRUE(!sent || received->equals(*sent, TileMask())) << x << ", " << y;
        }
}

TEST_F(Quv8DctLayer, RegionsWithoutTilesWriteOnlyTheirCounts)
{
    LayeredBitmapEx none(hx::Point(8, 8));
    none.Allocate(LAYER_DCT, none.size());
    const hx::Region twoRects = regionOf({hx::Rect(0, 0, 2, 2), hx::Rect(4, 4, 6, 6)});
    struct Case {
        const hx::Region* region;
        Bytes runs;
    };
    // A region without rectangles writes no count at all, while one with two rectangles writes a
    // zero for each. No run codes and no images follow a zero count.
    const hx::Region empty;
    for (const Case& c : {Case{&empty, {}}, Case{&twoRects, concat({le32(0), le32(0)})}}) {
        MemoryAtomList runs;
        MemoryAtomList data;
        EXPECT_EQ(none.serialize_quv8_format(runs, data, LAYER_DCT, *c.region, nullptr, false, nullptr, nullptr), 0);
        EXPECT_EQ(bytesOf(runs), c.runs);
        EXPECT_TRUE(data.empty());
    }
}

// The receiver of a DCT layer keeps the tiles of positions that were not sent, and with the
// delta flag adds what it receives: to its tile, or to zero where it had none.
TEST_F(Quv8DctLayer, InactivePositionsKeepTheirTilesAndDeltasAddToWhatIsThere)
{
    const hx::Region row(hx::Rect(0, 16, 8, 17)); // only (5, 16) holds a tile
    for (bool delta : {false, true}) {
        SCOPED_TRACE(delta);
        LayeredBitmapEx to(hx::Point(8, 17));
        // Each position of the row gets an old tile of its own seed, then (6, 16) is emptied
        // again. This leaves one target with a tile, at 5, and one without, at 6.
        for (int32_t x = 0; x < 8; ++x)
            to.SetTile(hx::Point(x, 16), LAYER_DCT, dctTile(x));
        to.SetTile(hx::Point(6, 16), LAYER_DCT, nullptr);
        // the tile at (5, 16), then the same tile from another bitmap at (6, 16), where the
        // receiver has none: two layers in one data list
        LayeredBitmapEx second(hx::Point(8, 17));
        second.SetTile(hx::Point(6, 16), LAYER_DCT, mFrom.GetTile(hx::Point(5, 16), LAYER_DCT)->Clone());
        const hx::Region at6(hx::Rect(6, 16, 7, 17));
        MemoryAtomList runs5;
        MemoryAtomList runs6;
        MemoryAtomList data;
        // The two layers are appended to one data list, and the reads below have to take them out
        // in the same order.
        ASSERT_EQ(mFrom.serialize_quv8_format(runs5, data, LAYER_DCT, row, nullptr, false, nullptr, nullptr), 1);
        ASSERT_EQ(second.serialize_quv8_format(runs6, data, LAYER_DCT, at6, nullptr, false, nullptr, nullptr), 1);
        hx::BitArray changed(hx::Point(8, 17));
        ASSERT_EQ(to.deserialize_quv8_format(LAYER_DCT, row, delta, runs5, data, changed), hx::NoError);
        ASSERT_EQ(to.deserialize_quv8_format(LAYER_DCT, at6, delta, runs6, data, changed), hx::NoError);
        EXPECT_EQ(changed.countBits(), 2);
        const DctTile* sent = dctAt(mFrom, 5, 16);
        // These positions are in the region but were not sent. A palette or true-colour layer
        // would have emptied them; here the old tiles must still be there.
        for (int32_t x : {0, 1, 2, 3, 4, 7}) {
            MicroTilePtr earlier(dctTile(x));
            EXPECT_TRUE(dctAt(to, x, 16)->equals(*earlier, TileMask())) << x;
        }
        // Rebuilds the tile that (5, 16) held before the read, from the same seed, and works out
        // by hand what it should have become: the sum with the delta flag, the sent tile without
        // it.
        MicroTilePtr expected(dctTile(5));
        auto& sum = static_cast<DctTile&>(*expected).coefficients();
        for (int n = 0; n < DctTile::kCoefficients; ++n)
            sum[n] = delta ? int16_t(sum[n] + sent->coefficients()[n]) : sent->coefficients()[n];
        EXPECT_TRUE(dctAt(to, 5, 16)->equals(*expected, TileMask()));
        EXPECT_TRUE(dctAt(to, 6, 16)->equals(*sent, TileMask())); // from zero, or replaced
    }
}

// The incremental layer sends each tile's difference from the reference picture, so a
// receiver holding that picture and adding the differences ends with the sender's tiles;
// a tile the reference lacks travels whole.
TEST_F(Quv8DctLayer, AnIncrementalLayerAddedToTheReferenceGivesTheSendersTiles)
{
    LayeredBitmapEx reference(mFrom.size());
    // The reference has tiles in the even columns of rows 0 to 15 only, 16 x 16 = 256 of them. The
    // other 257 of the sender's tiles therefore have nothing to be subtracted from.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; x += 2)
            reference.SetTile(hx::Point(x, y), LAYER_DCT, dctTile(7 * x + y));
    LayeredBitmapEx to(mFrom.size());
    // The receiver gets clones of the reference tiles and nothing else. Where the reference is
    // empty the receiver is empty too, so a tile sent whole is added to zero.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; x += 2)
            to.SetTile(hx::Point(x, y), LAYER_DCT, reference.GetTile(hx::Point(x, y), LAYER_DCT)->Clone());

    MemoryAtomList runs;
    MemoryAtomList data;
    int changedCoefficients = 0;
    int unchangedCoefficients = 0;
    ASSERT_EQ(mFrom.SerializeIncrementalDctLayer(runs, data, reference, mRegion, &changedCoefficients,
                                                 &unchangedCoefficients, nullptr, false, nullptr, nullptr),
              513);
    EXPECT_GT(changedCoefficients, 0);
    hx::BitArray changed(mFrom.size());
    ASSERT_EQ(to.deserialize_quv8_format(LAYER_DCT, mRegion, true, runs, data, changed), hx::NoError);
    for (int32_t y = 0; y < 17; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const DctTile* sent = dctAt(mFrom, x, y);
            ASSERT_TRUE(!sent || dctAt(to, x, y)->equals(*sent, TileMask())) << x << ", " << y;
        }
    }

    LayeredBitmapEx noDct(mFrom.size());
    // The call needs a DCT layer on both sides: it returns -1 if the reference has none and, in
    // the second call, if the sender has none. The two counters are optional.
    EXPECT_EQ(mFrom.SerializeIncrementalDctLayer(runs, data, noDct, mRegion, nullptr, nullptr, nullptr, false,
                                                 nullptr, nullptr),
              -1);
    EXPECT_EQ(noDct.SerializeIncrementalDctLayer(runs, data, mFrom, mRegion, nullptr, nullptr, nullptr, false,
                                                 nullptr, nullptr),
              -1);
    // The successful read has already drained both lists, so they would show anything the two
    // refused calls had written.
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(data.empty());
}

// A bad DCT layer stops at the bad rectangle count or image: the tiles of the images read
// before it stay, marked; nothing after it changes.
TEST_F(Quv8DctLayer, AMalformedLayerStopsBeforeTheBadCountOrImage)
{
    MemoryAtomList runs;
    MemoryAtomList data;
    ASSERT_EQ(mFrom.serialize_quv8_format(runs, data, LAYER_DCT, mRegion, nullptr, false, nullptr, nullptr), 513);
    const Bytes goodRuns = bytesOf(runs);
    const Bytes goodData = bytesOf(data);
    // The first four bytes are the tile count; what remains are the run codes c1 ff for 512 active
    // positions and 0a for the last tile.
    const Bytes codes(goodRuns.begin() + 4, goodRuns.end());
    struct Case {
        const char* name;
        Bytes runs;
        Bytes data;
        int marked;
    };
    // The marks go image by image. A fault in the count or in the first image leaves 0, and a
    // fault after the first image leaves its 512 tiles. 577 tiles are one more than the 32 x 18 =
    // 576 positions. The codes c1 ff alone cover 512 tiles, so the 513th has no position.
    const Case cases[] = {
        {"count word cut short", {0x01, 0x02}, goodData, 0},
        {"more tiles than positions", concat({le32(32 * 18 + 1), codes}), goodData, 0},
        {"second image cut short", goodRuns, Bytes(goodData.begin(), goodData.end() - 1), 512},
        {"first image cut short", goodRuns, Bytes(goodData.begin(), goodData.begin() + 100), 0},
        {"image larger than its count", concat({le32(2), {0x01}}), goodData, 0}, // an image of 512
        {"codes end before the tiles", concat({le32(513), {0xc1, 0xff}}), goodData, 512},
        {"garbage instead of an image", goodRuns, Bytes(600, 0x5a), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayeredBitmapEx to(mFrom.size());
        // The two old tiles show how far the read came: (0, 0) belongs to the first image and (5,
        // 16) to the second.
        to.SetTile(hx::Point(5, 16), LAYER_DCT, dctTile(1));
        to.SetTile(hx::Point(0, 0), LAYER_DCT, dctTile(1));
        MemoryAtomList badRuns = listOf(c.runs);
        MemoryAtomList badData = listOf(c.data);
        hx::BitArray changed(mFrom.size());
        EXPECT_EQ(to.deserialize_quv8_format(LAYER_DCT, mRegion, false, badRuns, badData, changed),
                  hx::hx_WrongFormat);
        EXPECT_EQ(changed.countBits(), c.marked);
        MicroTilePtr earlier(dctTile(1));
        EXPECT_TRUE(dctAt(to, 5, 16)->equals(*earlier, TileMask()));
        // The old tile at (0, 0) is replaced exactly in the cases where the first image was
        // accepted.
        EXPECT_EQ(dctAt(to, 0, 0)->equals(*earlier, TileMask()), c.marked == 0);
        // With the first image accepted there are its 512 tiles and the old one at (5, 16), 513 in
        // all. Otherwise only the two old tiles are there.
        EXPECT_EQ(to.GetNumberTiles(mRegion, LAYER_DCT, LAYER_REFERENCE), c.marked ? 513 : 2);
    }
}
