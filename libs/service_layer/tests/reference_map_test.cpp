// The encoder's reference map: colour fingerprints, recording a picture and telling changed
// pixels and tiles, counting and clearing flagged entries, the resize rules, and positions and
// sizes from a peer that reach beyond the map or the picture.
#include "bitmap_compression/RefBitmap.h"

#include "graphic/Bitmap.h"
#include "graphic/Geometry.h"
#include "mem/BitArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using service::app_sharing::RefBitmap;

namespace {

// A picture whose pixel (x, y) has the colour 0x010203 * (x + 7 y): neighbours differ.
SmartPtr<hx::Bitmap> refMapPicture(int width, int height)
{
    SmartPtr<hx::Bitmap> picture(new hx::Bitmap(width, height, false, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture->pixels()[y * width + x] = (0x010203u * static_cast<unsigned>(x + 7 * y)) & 0xffffff;
    return picture;
}

RefBitmap* refMapOfSize(int width, int height)
{
    auto* map = new RefBitmap;
    map->resize(hx::Point(width, height));
    return map;
}

// Every entry of the rectangle equals `value`.
::testing::AssertionResult refMapAll(const RefBitmap& map, const hx::Rect& rect, uint16_t value)
{
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (map.entry(x, y) != value)
                return ::testing::AssertionFailure() << "entry (" << x << ", " << y << ") is " << map.entry(x, y);
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ReferenceMap, FingerprintsAreNeverBelowFourAndKeepTheFlagBitsClear)
{
    // h = 0x8f885ce8; (0x8f88 + 0x8f885ce8) >> 1 = 0x47c47638; the flag bits cleared.
    EXPECT_EQ(RefBitmap::argb2ref(0), 0x7638);
    int smallest = 0;
    for (unsigned rgb = 0; rgb <= 0xffffff; ++rgb) {
        const uint16_t ref = RefBitmap::argb2ref(rgb);
        ASSERT_GE(ref, 4) << rgb;
        ASSERT_EQ(ref & 3, 0) << rgb;
        smallest += ref == 4;
    }
    EXPECT_GT(smallest, 0) << "some colours fall below 4 and are raised to it";
}

TEST(ReferenceMap, RecordingAnswersWhetherEntriesWereWrittenOrKeptForTheirFlags)
{
    const auto picture = refMapPicture(32, 32);
    const unsigned transparent = picture->pixels()[5 * 32 + 3];
    SmartPtr<RefBitmap> map(refMapOfSize(32, 32));
    const hx::Rect all(0, 0, 32, 32);

    EXPECT_EQ(map->ccCopy(hx::Point(), *picture, all, true, transparent), 0) << "fresh entries are all written";
    EXPECT_EQ(map->entry(3, 5), RefBitmap::kTransparent);
    EXPECT_EQ(map->entry(4, 5), RefBitmap::argb2ref(picture->pixels()[5 * 32 + 4]));
    EXPECT_FALSE(map->areaNeedUpdate(hx::Point(), *picture, all, true, transparent));

    struct Case {
        const char* what;
        uint16_t flags;
        bool transparency;
        int answer;
    } const cases[] = {
        {"flag bit 0 keeps entries under transparency", 1, true, 2},
        {"flag bit 1 alone does not under transparency", 2, true, 0},
        {"flag bit 1 keeps entries without transparency", 2, false, 2},
        {"no flags, nothing kept", 0, false, 0},
    };
    for (const Case& c : cases) {
        map->unchecked_fill(all, static_cast<uint16_t>(0xc304 | c.flags));
        const bool kept = c.answer == 2;
        EXPECT_EQ(map->ccCopy(hx::Point(), *picture, all, c.transparency, transparent), c.answer) << c.what;
        EXPECT_EQ(static_cast<bool>(refMapAll(*map, all, static_cast<uint16_t>(0xc304 | c.flags))), kept) << c.what;
    }

    hx::Rectlist half{hx::Rect(0, 0, 16, 32)};
    map->fill(half, 1);
    EXPECT_EQ(map->ccCopy(hx::Point(), *picture, all, true, transparent), 1) << "half kept, half written";
    EXPECT_TRUE(refMapAll(*map, hx::Rect(0, 0, 16, 32), 1));
}

TEST(ReferenceMap, ChangedPixelsAndTilesAreFound)
{
    const auto picture = refMapPicture(48, 32);
    SmartPtr<RefBitmap> map(refMapOfSize(48, 32));
    hx::BitArray grid(hx::Point(3, 2));
    grid.Set(0, 0);
    EXPECT_TRUE(map->ccCopy(grid, *picture, hx::Point(), false, 0) == false) << "every entry of tile (0, 0) written";

    map->ccCopy(hx::Point(), *picture, hx::Rect(0, 0, 48, 32), false, 0);
    hx::BitArray changed(hx::Point(3, 2));
    map->areaNeedUpdate(changed, *picture, hx::Rect(0, 0, 3, 2), false, 0);
    EXPECT_EQ(changed.countBits(), 0);

    picture->pixels()[20 * 48 + 40] ^= 0x808080; // tile (2, 1)
    picture->pixels()[3 * 48 + 3] ^= 0x808080;   // tile (0, 0), already marked below
    changed.Set(0, 0);
    EXPECT_TRUE(map->areaNeedUpdate(hx::Point(), *picture, hx::Rect(0, 0, 48, 32), false, 0));
    map->areaNeedUpdate(changed, *picture, hx::Rect(0, 0, 3, 2), false, 0);
    EXPECT_TRUE(changed.IsSet(2, 1));
    EXPECT_EQ(changed.countBits(), 2);

    // A settled entry is not compared, so its change goes unnoticed.
    map->unchecked_set_bit_mask(40, 20, 0xffff, 2);
    EXPECT_FALSE(map->areaNeedUpdate(hx::Point(32, 16), *picture, hx::Rect(32, 16, 48, 32), false, 0));
    hx::BitArray settledTile(hx::Point(3, 2));
    settledTile.Set(2, 1);
    EXPECT_TRUE(map->ccCopy(settledTile, *picture, hx::Point(), false, 0)) << "one entry of the tile kept";
}

TEST(ReferenceMap, CleanUpCountsFlaggedEntriesAndDropsTheirFingerprints)
{
    SmartPtr<RefBitmap> map(refMapOfSize(40, 40));
    map->unchecked_fill(hx::Rect(0, 0, 40, 40), 0xc305);
    EXPECT_EQ(map->cleanUp(hx::Rect(0, 0, 1, 1), true, true), 2);
    EXPECT_TRUE(refMapAll(*map, hx::Rect(0, 0, 16, 16), 0x0001));
    EXPECT_TRUE(refMapAll(*map, hx::Rect(16, 0, 40, 16), 0xc305)) << "outside the tile untouched";

    map->unchecked_and(hx::Rect(16, 16, 40, 40), 0xfffc);
    map->unchecked_or(hx::Rect(20, 20, 21, 21), 2);
    EXPECT_EQ(map->cleanUp(hx::Rect(1, 1, 3, 3), true, false), 0);
    EXPECT_EQ(map->cleanUp(hx::Rect(1, 1, 3, 3), false, false), 1);
    EXPECT_EQ(map->entry(20, 20), 0xc306) << "counting alone changes nothing";
    EXPECT_EQ(map->cleanUp(hx::Rect(0, 0, 3, 3), false, false), 1);
    EXPECT_EQ(map->cleanUp(hx::Rect(5, 5, 9, 9), false, true), 0) << "beyond the map";
}

TEST(ReferenceMap, ResizeRules)
{
    struct Case {
        const char* what;
        hx::Point start;
        bool lazy;
        hx::Point size;
        unsigned margin;
        hx::Point result;
    } const cases[] = {
        {"margin not exceeded in x-then-y order", {100, 100}, true, {90, 95}, 10, {100, 100}},
        {"x exceeds the margin", {100, 100}, true, {89, 95}, 10, {89, 95}},
        {"x equal, y exceeds", {100, 100}, true, {90, 80}, 10, {90, 80}},
        {"not larger in y grows with the margin", {100, 100}, true, {50, 100}, 10, {60, 110}},
        {"union keeps a larger map", {100, 100}, false, {99, 99}, 10, {100, 100}},
        {"union grows", {100, 100}, false, {120, 50}, 4, {124, 104}},
        {"a side beyond the limit is cut", {100, 100}, false, {1 << 30, 8}, 0, {RefBitmap::kMaxSide, 100}},
    };
    for (const Case& c : cases) {
        SmartPtr<RefBitmap> map(refMapOfSize(c.start.x, c.start.y));
        if (c.lazy)
            map->lazy_resize(c.size, c.margin);
        else
            map->union_resize(c.size, c.margin);
        EXPECT_EQ(map->size(), c.result) << c.what;
    }

    SmartPtr<RefBitmap> map(refMapOfSize(20, 10));
    map->unchecked_fill(hx::Rect(0, 0, 20, 10), 0x1234);
    map->resize(hx::Point(13, 30));
    EXPECT_TRUE(refMapAll(*map, hx::Rect(0, 0, 13, 10), 0x1234));
    EXPECT_TRUE(refMapAll(*map, hx::Rect(0, 10, 13, 30), 0));
    map->resize(hx::Point(-5, 7));
    EXPECT_EQ(map->size(), hx::Point());
}

// A map copied into itself moves its entries as a copy from another map would, whichever way
// the rectangle moves: no row or entry is read after it was written.
TEST(ReferenceMap, ACopyIntoTheSameMapMovesTheEntriesOfTheRectangle)
{
    const struct {
        const char* what;
        hx::Point destination;
    } moves[] = {{"down", {1, 2}}, {"up", {1, 0}}, {"right", {3, 1}}, {"left", {0, 1}}};
    for (const auto& move : moves) {
        SmartPtr<RefBitmap> map(refMapOfSize(12, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                map->unchecked_fill(hx::Rect(x, y, x + 1, y + 1), static_cast<uint16_t>(0x100 * y + x));
        const hx::Rect source(1, 1, 9, 6);
        map->copy(move.destination, *map, source);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                ASSERT_EQ(map->entry(move.destination.x + x, move.destination.y + y),
                          0x100 * (source.top + y) + source.left + x)
                    << move.what << ", entry " << x << ", " << y << " of the rectangle";
    }
}

TEST(ReferenceMap, PositionsAndSizesBeyondTheMapOrPictureAreCut)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    const auto picture = refMapPicture(20, 20);
    SmartPtr<RefBitmap> map(refMapOfSize(24, 24));
    const hx::Rect huge(kMin, kMin, kMax, kMax);

    map->unchecked_fill(huge, 0x10);
    map->set_bit_mask(hx::Rectlist{huge}, 0xff00, 0x20);
    map->unchecked_or(hx::Rect(-3, 22, 100, 100), 1);
    map->unchecked_set_bit_mask(24, 0, 0, 0x40);
    map->unchecked_set_bit_mask(0xffffffffu, 0, 0, 0x40);
    EXPECT_TRUE(refMapAll(*map, hx::Rect(0, 0, 24, 22), 0x20));
    EXPECT_TRUE(refMapAll(*map, hx::Rect(0, 22, 24, 24), 0x21));

    EXPECT_EQ(map->ccCopy(hx::Point(kMax, kMax), *picture, huge, false, 0), 0);
    EXPECT_EQ(map->ccCopy(hx::Point(-10, 15), *picture, hx::Rect(0, 0, kMax, kMax), false, 0), 1) << "written rows 15-21, kept 22-23";
    EXPECT_EQ(map->entry(0, 15), RefBitmap::argb2ref(picture->pixels()[10]));
    hx::Bitmap noPixels(0, 0, false);
    EXPECT_EQ(map->ccCopy(hx::Point(), noPixels, huge, false, 0), 0);
    EXPECT_FALSE(map->areaNeedUpdate(hx::Point(), noPixels, huge, false, 0));

    hx::BitArray tiles(hx::Point(1, 1));
    map->areaNeedUpdate(tiles, *picture, huge, false, 0);
    hx::BitArray far(hx::Point(4, 4));
    far.Set(hx::Rect(0, 0, 4, 4));
    EXPECT_FALSE(map->ccCopy(far, *picture, hx::Point(kMax, kMin), false, 0));
    EXPECT_EQ(map->cleanUp(huge, false, true), 1);

    map->copy(hx::Point(kMin, 3), *map, huge);
    hx::Bitmap view(8, 8, false, 0);
    map->copyOut(view, hx::Point(-4, -4), hx::Rect(0, 0, kMax, kMax));
    EXPECT_EQ(view.pixels()[0], RefBitmap::toRgb(map->entry(4, 4), 4, 4));
}

TEST(ReferenceMap, ViewColoursAndText)
{
    struct Case {
        uint16_t entry;
        unsigned rgb;
    } const cases[] = {
        {0, 0x7d1616}, {1, 0xe8d8a0}, {2, 0xc4c3a2}, {3, 0x68756a},
        {0x00fc, 0xfcfcfc}, {0x0101, 0xe8d8a0}, {0x0080, 0x808080}, {0x0083, 0x343a35},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefBitmap::toRgb(c.entry, 0, 0), c.rgb) << std::hex << c.entry;

    SmartPtr<RefBitmap> map(refMapOfSize(64, 48));
    EXPECT_EQ(map->toString(), "size: " + hx::Point(64, 48).toString());
}
