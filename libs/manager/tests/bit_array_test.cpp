#include "graphic/Region.h"
#include "mem/BitArray.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

using hx::BitArray;
using hx::Point;
using hx::Rect;
using hx::StatBitArray;

namespace {

using Bits = std::set<std::pair<int, int>>; // (y, x): row-major order

Bits setBits(const BitArray& grid)
{
    Bits bits;
    for (auto it = grid.begin(); it != grid.end(); ++it)
        bits.insert({it.y(), it.x()});
    return bits;
}

BitArray gridWith(Point size, const std::vector<Point>& points)
{
    BitArray grid(size);
    for (const Point& p : points)
        grid.Set(p.x, p.y);
    return grid;
}

BitArray randomGrid(std::mt19937& rng, Point size)
{
    BitArray grid(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            if (rng() % 3 == 0)
                grid.Set(x, y);
    return grid;
}

} // namespace

TEST(BitArrayIterator, WalksSetBitsInRowOrder)
{
    const BitArray grid = gridWith({40, 5}, {{3, 0}, {7, 2}});
    BitArray::iterator it({5, 0}, grid);
    EXPECT_EQ(it.position(), Point(7, 2));
    ++it;
    EXPECT_EQ(it.position(), Point(0, 5));
    ++it;
    EXPECT_EQ(it, grid.end());
    EXPECT_EQ(BitArray::iterator({4, 15}, grid).position(), Point(0, 5));

    const BitArray empty({70, 3});
    EXPECT_EQ(empty.begin(), empty.end());

    const BitArray wide = gridWith({100, 3}, {{0, 0}, {31, 0}, {32, 0}, {99, 0}, {64, 2}});
    EXPECT_EQ(setBits(wide), (Bits{{0, 0}, {0, 31}, {0, 32}, {0, 99}, {2, 64}}));
}

TEST(BitArray, SingleBitsAnswerTheChange)
{
    BitArray grid({10, 10});
    EXPECT_EQ(grid.Set(4, 5), 1);
    EXPECT_EQ(grid.Set(4, 5), 0);
    EXPECT_EQ(grid.Reset(4, 5), -1);
    EXPECT_EQ(grid.Reset(4, 5), 0);
    EXPECT_EQ(grid.Set(10, 0), 0) << "outside the grid nothing is touched";

    StatBitArray counted({10, 10});
    counted.Set(1, 1);
    counted.Set(2, 1);
    counted.Reset(1, 1);
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(counted.rowCount(1), 1);
}

TEST(BitArray, ResizeClearsCutBitsAndGrowsStorage)
{
    StatBitArray grid({40, 10});
    for (int y = 0; y < 10; ++y)
        grid.Set(39, y);
    grid.Set(2, 2);
    const Point physical = grid.grid().physicalSize();
    EXPECT_EQ(grid.Resize({35, 10}), 10);
    EXPECT_EQ(grid.grid().physicalSize(), physical);
    EXPECT_EQ(grid.count(), 1);
    EXPECT_TRUE(grid.checkConsistency());
    grid.Resize({40, 10});
    EXPECT_FALSE(grid.IsSet(39, 0)) << "cleared bits stay clear when the grid grows again";

    BitArray narrow({32, 10});
    narrow.Resize({33, 10}, false, nullptr);
    EXPECT_EQ(narrow.physicalSize(), Point(2, 10));

    StatBitArray rows({8, 4});
    rows.Set(Rect(0, 0, 8, 4));
    EXPECT_EQ(rows.Resize({8, 2}), 16);
    EXPECT_EQ(rows.count(), 16);
    EXPECT_TRUE(rows.checkConsistency());

    StatBitArray columnless({0, 1}); // rows without storage grow like any other grid
    columnless.Resize({64, 1});
    columnless.Set(63, 0);
    EXPECT_EQ(columnless.count(), 1);
}

TEST(BitArray, AreasAreClippedAndCounted)
{
    StatBitArray grid({50, 6});
    EXPECT_EQ(grid.Set(Rect(-5, 1, 40, 3)), 80);
    EXPECT_EQ(grid.Set(Rect(30, 2, 200, 4)), 80 + 10 + 20);
    EXPECT_EQ(grid.Reset(Rect(0, 0, 35, 6)), 35 + 35 + 5);
    EXPECT_TRUE(grid.checkConsistency());
    grid.Negate();
    EXPECT_EQ(grid.count(), 300 - 35);
    EXPECT_TRUE(grid.checkConsistency());
    grid.Reset();
    EXPECT_EQ(grid.count(), 0);
    grid.Set();
    EXPECT_EQ(grid.count(), 300);

    BitArray plain({50, 6});
    plain.Set(hx::Region(Rect(10, 1, 12, 3)));
    EXPECT_TRUE(plain.equals(hx::Region(Rect(10, 1, 12, 3))));
    int count = 0;
    EXPECT_EQ(plain.GetRgnBox(&count), Rect(10, 1, 12, 3));
    EXPECT_EQ(count, 4);
}

TEST(BitArray, CombiningMatchesABitModel)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const Point sizeA(1 + rng() % 70, 1 + rng() % 6);
        const Point sizeB(1 + rng() % 70, 1 + rng() % 6);
        const BitArray a = randomGrid(rng, sizeA);
        const BitArray b = randomGrid(rng, sizeB);
        const int rows = std::min(sizeA.y, sizeB.y);
        const int common = std::min(sizeA.x, sizeB.x);
        const auto model = [&](int op) {
            Bits out;
            for (int y = 0; y < sizeA.y; ++y)
                for (int x = 0; x < sizeA.x; ++x) {
                    const bool mine = a.IsSet(x, y);
                    const bool inRange = y < rows && x < common;
                    const bool theirs = inRange && b.IsSet(x, y);
                    // the intersection clears the rest of the last common word
                    const bool inLastWord = y < rows && x < ((common + 31) & ~31);
                    const bool result = !inLastWord ? mine : op == 0 ? mine || theirs : op == 1 ? mine && theirs
                                                                                    : mine && !theirs;
                    if (result)
                        out.insert({y, x});
                }
            return out;
        };
        for (int op = 0; op < 3; ++op) {
            StatBitArray counted;
            counted = a;
            BitArray plain = a;
            const int before = counted.count();
            int change = 0;
            if (op == 0) {
                plain.AssignUnion(0, b, 0, rows);
                change = counted.AssignUnion(0, b, 0, rows);
            } else if (op == 1) {
                plain.AssignIntersect(0, b, 0, rows);
                change = counted.AssignIntersect(0, b, 0, rows);
            } else {
                plain.AssignSubtract(0, b, 0, rows);
                change = counted.AssignSubtract(0, b, 0, rows);
            }
            EXPECT_EQ(setBits(plain), model(op)) << "op " << op << " round " << round;
            EXPECT_TRUE(plain.equals(counted.grid()));
            EXPECT_EQ(counted.count(), before + change);
            EXPECT_TRUE(counted.checkConsistency());
        }
    }
}

TEST(BitArray, AssignCopiesRowsWithTheirCounts)
{
    StatBitArray source({20, 4});
    source.Set(Rect(0, 1, 20, 2));
    source.Set(3, 3);
    StatBitArray target({20, 4});
    target.Set(Rect(0, 0, 20, 4));
    EXPECT_EQ(target.Assign(1, source, 1, 3), (20 + 0 + 1) - 60);
    EXPECT_EQ(target.count(), 20 + 20 + 1);
    EXPECT_TRUE(target.checkConsistency());
    EXPECT_EQ(target.Assign(0, source, 0, 0), 0);
}

TEST(BitArray, IntersectReportsEquality)
{
    BitArray a = gridWith({40, 2}, {{1, 0}, {35, 1}});
    const BitArray same = a;
    EXPECT_TRUE(a.AssignIntersect(0, same, 0, 2));
    EXPECT_FALSE(a.AssignIntersect(0, gridWith({40, 2}, {{1, 0}}), 0, 2));
    EXPECT_FALSE(a.AssignIntersect(0, BitArray({0, 2}), 0, 2));
}

TEST(BitArray, DownsizedTilesAndRotation)
{
    const BitArray source = gridWith({64, 32}, {{17, 20}});
    StatBitArray tiles({4, 2});
    EXPECT_EQ(tiles.AssignDownsizedTiles(0, source, 0, 32, 16, 16), 1);
    EXPECT_TRUE(tiles.IsSet(1, 1));
    EXPECT_EQ(tiles.AssignDownsizedTiles(0, source, 0, 32, 16, 16), 0);

    BitArray rotated({32, 64});
    rotated.assignRotated90(source);
    EXPECT_EQ(setBits(rotated), (Bits{{17, 20}}));
}

TEST(BitArray, StripesAndCells)
{
    std::vector<Rect> out;
    BitArray::getConcatenatedStripes(out, gridWith({10, 10}, {{0, 0}, {5, 1}}), 0);
    EXPECT_EQ(out, (std::vector<Rect>{Rect(0, 0, 6, 2)}));
    BitArray::getConcatenatedStripes(out, gridWith({10, 10}, {{0, 0}, {5, 2}}), 0);
    EXPECT_EQ(out, (std::vector<Rect>{Rect(0, 0, 1, 1), Rect(5, 2, 6, 3)}));
    BitArray::getConcatenatedRects(out, gridWith({10, 10}, {{0, 0}, {5, 5}}), 0);
    EXPECT_EQ(out, (std::vector<Rect>{Rect(0, 0, 1, 1), Rect(5, 5, 6, 6)}));
}

TEST(BitArray, ContainmentAndBoxes)
{
    StatBitArray grid;
    grid = gridWith({50, 12}, {{3, 4}, {40, 9}});
    grid = grid.grid(); // from its own bits
    EXPECT_EQ(grid.count(), 2);
    EXPECT_EQ(grid.bitArrayInBitArray(grid.grid()), 1);
    EXPECT_EQ(grid.bitArrayInBitArray(BitArray({50, 12})), 1);
    EXPECT_EQ(grid.bitArrayInBitArray(gridWith({80, 20}, {{60, 15}})), 0);
    EXPECT_EQ(grid.bitArrayInBitArray(gridWith({80, 20}, {{3, 4}, {60, 15}})), 2);

    int count = 0;
    EXPECT_EQ(grid.grid().GetRgnBox(&count), Rect(3, 4, 41, 10));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(BitArray({7, 3}).GetRgnBox(&count), Rect(7, 3, 0, 0));
    EXPECT_EQ(count, 0);

    hx::Region region;
    grid.grid().GetRgn(region);
    EXPECT_EQ(region.Area(), 2u);
    EXPECT_TRUE(grid.grid().equals(region));
    EXPECT_EQ(grid.grid().toString(), "logical size: " + Point(50, 12).toString() + ", physical size: " +
                                          Point(2, 12).toString());
}
