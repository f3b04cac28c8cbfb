#include "graphic/RegionEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

using hx::_ZRegion;
using hx::Box;

std::ostream& printBox(std::ostream& out, const Box& b)
{
    return out << "[" << b.x1 << "," << b.y1 << " - " << b.x2 << "," << b.y2 << ")";
}

_ZRegion boxRegion(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    _ZRegion region;
    hx::ZSetBox(region, x1, y1, x2, y2);
    return region;
}

_ZRegion unionOf(std::initializer_list<Box> boxes)
{
    _ZRegion region;
    for (const Box& b : boxes)
        hx::ZUnionRegion(region, boxRegion(b.x1, b.y1, b.x2, b.y2), region);
    return region;
}

// Boxes written as x1, x2, y1, y2 like the record.
void expectBoxes(const _ZRegion& region, const std::vector<Box>& expected)
{
    ASSERT_EQ(region.boxes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(region.boxes[i] == expected[i]) << "box " << i << ": ";
        if (!(region.boxes[i] == expected[i]))
            printBox(std::cerr, region.boxes[i]) << '\n';
    }
    EXPECT_TRUE(hx::ZCheckRegion(region));
}

TEST(RegionEngine, SubtractingTheMiddleGivesFourBoxesInThreeBands)
{
    _ZRegion region = boxRegion(0, 0, 30, 30);
    hx::ZSubtractRegion(region, boxRegion(10, 10, 20, 20), region);
    expectBoxes(region, {{0, 30, 0, 10}, {0, 10, 10, 20}, {20, 30, 10, 20}, {0, 30, 20, 30}});
    EXPECT_TRUE(region.extents == (Box{0, 30, 0, 30}));
}

TEST(RegionEngine, TouchingBoxesMergeIntoOne)
{
    expectBoxes(unionOf({{0, 10, 0, 10}, {10, 25, 0, 10}}), {{0, 25, 0, 10}});
    expectBoxes(unionOf({{0, 10, 0, 10}, {0, 10, 10, 20}}), {{0, 10, 0, 20}});
    // Filling the hole again coalesces all three bands into one box.
    _ZRegion ring = boxRegion(0, 0, 30, 30);
    hx::ZSubtractRegion(ring, boxRegion(10, 10, 20, 20), ring);
    hx::ZUnionRegion(ring, boxRegion(10, 10, 20, 20), ring);
    expectBoxes(ring, {{0, 30, 0, 30}});
}

TEST(RegionEngine, IntersectingTouchingExtentsIsEmpty)
{
    _ZRegion result = boxRegion(1, 1, 2, 2);
    hx::ZIntersectRegion(boxRegion(0, 0, 10, 10), boxRegion(10, 0, 20, 10), result);
    EXPECT_TRUE(hx::ZEmptyRegion(result));
    EXPECT_TRUE(result.extents == Box{});
}

TEST(RegionEngine, IntersectionRecomputesExtents)
{
    const _ZRegion a = unionOf({{0, 10, 0, 10}, {20, 30, 20, 30}});
    _ZRegion result;
    hx::ZIntersectRegion(a, boxRegion(5, 5, 25, 25), result);
    expectBoxes(result, {{5, 10, 5, 10}, {20, 25, 20, 25}});
    EXPECT_TRUE(result.extents == (Box{5, 25, 5, 25}));
}

TEST(RegionEngine, XorLeavesTheSymmetricDifference)
{
    _ZRegion result;
    hx::ZXorRegion(boxRegion(0, 0, 10, 10), boxRegion(5, 0, 15, 10), result);
    expectBoxes(result, {{0, 5, 0, 10}, {10, 15, 0, 10}});
}

TEST(RegionEngine, EqualWithOffset)
{
    const _ZRegion a = unionOf({{0, 10, 0, 10}, {20, 30, 5, 25}});
    _ZRegion moved = a;
    hx::ZOffsetRegion(moved, 3, -2);
    EXPECT_FALSE(hx::ZEqualRegion(a, moved));
    EXPECT_TRUE(hx::ZEqualRegionWOffset(a, moved, -3, 2));
    EXPECT_FALSE(hx::ZEqualRegionWOffset(a, moved, -3, 1));
    EXPECT_TRUE(hx::ZEqualRegionWOffset(_ZRegion{}, _ZRegion{}, 7, 7));
}

TEST(RegionEngine, RectInRegionTable)
{
    const _ZRegion band = unionOf({{0, 10, 0, 10}, {20, 30, 0, 10}});
    struct Case {
        int32_t x, y;
        uint32_t w, h;
        hx::RectInRegionResult expected;
    } cases[] = {
        {5, 5, 10, 2, hx::RectanglePart},  // half inside a box
        {2, 2, 5, 5, hx::RectangleIn},     // wholly inside one box
        {5, 2, 20, 2, hx::RectanglePart},  // crosses the gap between two boxes of a band
        {11, 2, 8, 2, hx::RectangleOut},   // in the gap
        {0, 0, 10, 10, hx::RectangleIn},   // exactly one box
        {0, 5, 10, 10, hx::RectanglePart}, // reaches below the band
        {40, 0, 5, 5, hx::RectangleOut},
        {2, 2, 0, 5, hx::RectangleOut}, // no width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        EXPECT_EQ(hx::ZRectInRegion(band, c.x, c.y, c.w, c.h), c.expected);
    }
    const _ZRegion stacked = unionOf({{0, 10, 0, 5}, {0, 20, 5, 10}});
    EXPECT_EQ(hx::ZRectInRegion(stacked, 0, 0, 10, 10), hx::RectangleIn);
    EXPECT_EQ(hx::ZRectInRegion(stacked, 0, 0, 15, 10), hx::RectanglePart);
}

TEST(RegionEngine, ShrinkAndGrowByColumnsAndRows)
{
    _ZRegion region = boxRegion(0, 0, 10, 10);
    EXPECT_EQ(hx::ZShrinkRegion(region, 1, 0), 1);
    expectBoxes(region, {{1, 9, 0, 10}});
    EXPECT_EQ(hx::ZShrinkRegion(region, -2, -3), 1);
    expectBoxes(region, {{-1, 11, -3, 13}});
    EXPECT_EQ(hx::ZShrinkRegion(region, 0, 0), 0);
    EXPECT_EQ(hx::ZShrinkRegion(region, 7, 0), 1);
    EXPECT_TRUE(hx::ZEmptyRegion(region));

    // Growing an L shape fills its inner corner only as far as the distance reaches.
    _ZRegion shape = unionOf({{0, 4, 0, 4}, {0, 2, 4, 8}});
    hx::ZShrinkRegion(shape, -1, 0);
    expectBoxes(shape, {{-1, 5, 0, 4}, {-1, 3, 4, 8}});
}

TEST(RegionEngine, ClipBoxKeepsLargeSizes)
{
    _ZRegion region = boxRegion(-100000, 5, 100000, 70005);
    hx::ZRectangle clip;
    hx::ZClipBox(region, clip);
    EXPECT_EQ(clip.x, -100000);
    EXPECT_EQ(clip.y, 5);
    EXPECT_EQ(clip.width, 200000u);
    EXPECT_EQ(clip.height, 70000u);

    const int32_t low = std::numeric_limits<int32_t>::min() + 1, high = std::numeric_limits<int32_t>::max();
    hx::ZSetBox(region, low, low, high, high);
    hx::ZClipBox(region, clip);
    EXPECT_EQ(clip.width, 4294967294u);
}

TEST(RegionEngine, UnionRectWithRegion)
{
    _ZRegion region;
    EXPECT_EQ(hx::ZUnionRectWithRegion({0, 0, 0, 10}, region, region), 0);
    EXPECT_TRUE(hx::ZEmptyRegion(region));
    EXPECT_EQ(hx::ZUnionRectWithRegion({0, 0, 70000, 10}, region, region), 1);
    expectBoxes(region, {{0, 70000, 0, 10}});
    // A size running past the coordinate range is cut off at its end.
    EXPECT_EQ(hx::ZUnionRectWithRegion({std::numeric_limits<int32_t>::max() - 5, 0, 100, 10}, region, region), 1);
    expectBoxes(region, {{0, 70000, 0, 10}, {std::numeric_limits<int32_t>::max() - 5, std::numeric_limits<int32_t>::max(), 0, 10}});
}

TEST(RegionEngine, OffsetPastTheRangeCutsBoxesOff)
{
    _ZRegion region = unionOf({{0, 20, 0, 20}, {100, 110, 10, 20}});
    hx::ZOffsetRegion(region, std::numeric_limits<int32_t>::max() - 15, 0);
    // The far box vanished, and the two bands left with the same span merged.
    const int32_t base = std::numeric_limits<int32_t>::max() - 15;
    expectBoxes(region, {{base, std::numeric_limits<int32_t>::max(), 0, 20}});
    hx::ZOffsetRegion(region, 0, std::numeric_limits<int64_t>::min() / 4);
    EXPECT_TRUE(hx::ZEmptyRegion(region));
    EXPECT_TRUE(hx::ZCheckRegion(region));
}

TEST(RegionEngine, CheckRegionRejectsBrokenBandForms)
{
    _ZRegion region;
    region.boxes = {{0, 10, 0, 5}, {0, 10, 5, 10}}; // two bands that should be one
    region.extents = {0, 10, 0, 10};
    EXPECT_FALSE(hx::ZCheckRegion(region));
    region.boxes = {{0, 10, 0, 5}, {10, 20, 0, 5}}; // touching boxes in a band
    region.extents = {0, 20, 0, 5};
    EXPECT_FALSE(hx::ZCheckRegion(region));
    region.boxes = {{0, 10, 0, 5}};
    region.extents = {0, 10, 0, 6}; // wrong extents
    EXPECT_FALSE(hx::ZCheckRegion(region));
}

} // namespace

namespace {

// Shrinking and growing compared with a pixel grid eroded or dilated one axis at a time.
class Grid {
public:
    static constexpr int kSize = 48;

    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < kSize && y < kSize && mCells[y * kSize + x]; }
    void set(int x, int y) { mCells[y * kSize + x] = 1; }

    static Grid of(const _ZRegion& region)
    {
        Grid grid;
        for (const Box& b : region.boxes)
            for (int y = b.y1; y < b.y2; ++y)
                for (int x = b.x1; x < b.x2; ++x)
                    grid.set(x, y);
        return grid;
    }
    // Erodes (all cells within the distance set) or dilates (any cell set) along one axis.
    Grid morphed(int distance, bool horizontal) const
    {
        Grid out;
        const bool erode = distance > 0;
        const int reach = std::abs(distance);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                bool all = true, any = false;
                for (int d = -reach; d <= reach; ++d) {
                    const bool cell = horizontal ? at(x + d, y) : at(x, y + d);
                    all = all && cell;
                    any = any || cell;
                }
                if (erode ? all : any)
                    out.set(x, y);
            }
        return out;
    }
    bool operator==(const Grid& other) const { return mCells == other.mCells; }

private:
    std::vector<uint8_t> mCells = std::vector<uint8_t>(kSize * kSize, 0);
};

TEST(RegionEngine, ShrinkMatchesPixelErosionAndDilation)
{
    std::mt19937 random(4711);
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 300; ++round) {
        _ZRegion region;
        for (int i = between(1, 5); i > 0; --i) {
            const int x = between(8, 30), y = between(8, 30);
            hx::ZUnionRegion(region, boxRegion(x, y, x + between(1, 10), y + between(1, 10)), region);
        }
        const int dx = between(-3, 3), dy = between(-3, 3);
        SCOPED_TRACE(testing::Message() << "round " << round << " by " << dx << "," << dy);
        const Grid expected = Grid::of(region).morphed(dx, true).morphed(dy, false);
        hx::ZShrinkRegion(region, dx, dy);
        ASSERT_TRUE(hx::ZCheckRegion(region));
        ASSERT_TRUE(Grid::of(region) == expected);
    }
}

} // namespace
