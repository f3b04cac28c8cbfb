/*
 * Checks hx::Region, a pixel set kept as boxes in horizontal bands, in two ways. Most tests use
 * small fixed examples and compare the resulting box lists, including boxes at the ends of the
 * int32_t range, where sums and products would overflow. The last test applies a long random
 * sequence of operations to a Region and to a plain pixel canvas side by side and compares both
 * after each step. Right and bottom edges lie outside a box throughout, and the expected lists
 * depend on box order: top band first, left to right within a band, unless a test asks otherwise.
 */
#include "graphic/Region.h"
#include "log/FullLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace {

using hx::Point;
using hx::Rect;
using hx::Rectlist;
using hx::Region;

// As a box edge this value is not kept: a region moves it to kMin + 1, so the widest possible side
// is 2147483647 + 2147483647 = 4294967294.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Reads the boxes in the default order. The final 0 turns off the splitting into strips by area,
// so the list shows the boxes as the region holds them.
Rectlist rectsOf(const Region& region)
{
    Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    return rects;
}

// The boxes may overlap, touch, be empty or come in any order; the constructor forms their union,
// so the region may hold other boxes than those given.
Region regionOf(std::initializer_list<Rect> rects) { return Region(Rectlist(rects)); }

TEST(Region, TextListsTheBoxesOneStepDeeper)
{
    // The indentation is shared static state. It is raised by one step to show that the boxes go
    // one step deeper than the current level (eight spaces instead of four), and it must be
    // lowered again below or later output would stay indented.
    hx::FullLog::incTab(1);
    std::ostringstream out;
    out << regionOf({Rect(0, 0, 10, 5), Rect(20, 0, 25, 5), Rect(kMin, 100, kMax, 101)});
    out << "|";
    hx::tab(out); // the indentation is back
    hx::FullLog::incTab(-1);
    EXPECT_EQ(out.str(), "num rects 3 extents -2147483647,0 4294967294x101\n"
                         "        rect 0,0 10x5\n"
                         "        rect 20,0 5x5\n"
                         "        rect -2147483647,100 4294967294x1\n"
                         "|    ");
    std::ostringstream empty;
    empty << Region();
    EXPECT_EQ(empty.str(), "num rects 0 extents 0,0 0x0\n");
}

TEST(Region, ConstructionAndExtents)
{
    // The lowest coordinate is cut to kMin + 1 on either axis, while the other edges stay as
    // given.
    EXPECT_EQ(Region(Rect(kMin, 0, 10, 10)).GetRgnBox(), Rect(kMin + 1, 0, 10, 10));
    EXPECT_EQ(Region(Rect(0, kMin, 10, 10)).GetRgnBox(), Rect(0, kMin + 1, 10, 10));
    EXPECT_EQ(Region(Rect(5, 5, 5, 9)).NumRects(), 0u);
    EXPECT_EQ(regionOf({Rect(0, 0, 10, 10), Rect(3, 3, 1, 1), Rect(20, 0, 30, 5)}).GetRgnBox(), Rect(0, 0, 30, 10));

    Region empty;
    EXPECT_EQ(empty.GetRgnBox(), Rect());
    empty.OffsetRgn(Point(3, 4)); // the zero extents of an empty region move too
    EXPECT_EQ(empty.GetRgnBox(), Rect(3, 4, 3, 4));
    // Extents that start at 0 or to the right of it qualify, even for an empty region; a left edge
    // of -1 is enough to fail.
    EXPECT_TRUE(empty.MightBeRelative());
    // Clear has to reset the extents even though there are no boxes to drop, otherwise the moved
    // (3, 4) would remain.
    empty.Clear();
    EXPECT_EQ(empty.GetRgnBox(), Rect());

    EXPECT_TRUE(Region(Rect(0, 0, 1, 1)).MightBeRelative());
    EXPECT_FALSE(Region(Rect(-1, 0, 1, 1)).MightBeRelative());
}

TEST(Region, CopiesAreIndependentAndCountable)
{
    Region original(Rect(0, 0, 10, 10));
    Region copy(original);
    // The new box touches the old one at x = 10 and spans the same rows, so the two become a
    // single box; that is why one rectangle is counted below.
    copy.AddRect(Rect(10, 0, 20, 10));
    EXPECT_EQ(original.GetRgnBox(), Rect(0, 0, 10, 10));
    EXPECT_EQ(copy.GetRgnBox(), Rect(0, 0, 20, 10));
    EXPECT_EQ(copy.NumRects(), 1u);

    Region moved(std::move(copy));
    // The source is read after the move on purpose: Region promises that it is left empty and well
    // formed, not merely in some unspecified state.
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(copy.check_integrity());
    original.CopyFrom(moved);
    EXPECT_TRUE(original.equals(moved));

    // Unlike the copies above, both pointers lead to one counted object, so a box added through
    // one shows through the other.
    SmartPtr<Region> shared(new Region(Rect(1, 1, 2, 2)));
    SmartPtr<Region> other = shared;
    EXPECT_EQ(shared->refCount(), 2);
    other->AddRect(Rect(2, 1, 3, 2));
    EXPECT_EQ(shared->GetRgnBox(), Rect(1, 1, 3, 2));
}

TEST(Region, AddAndSubtractIgnoreEmptyRectangles)
{
    Region region(Rect(0, 0, 10, 10));
    // Right lies left of left here, so the box is empty; the subtracted one has no width.
    region.AddRect(Rect(20, 20, 10, 30));
    region.SubRect(Rect(5, 5, 5, 8));
    // This overload takes x, y, width and height, so a width of 0 or a height of -1 adds nothing.
    // Further down, 10, 0, 5, 10 means the columns 10 to 15.
    region.AddRect(20, 20, 0, 5);
    region.AddRect(20, 20, 5, -1);
    EXPECT_EQ(rectsOf(region), Rectlist({Rect(0, 0, 10, 10)}));
    region.AddRect(10, 0, 5, 10);
    EXPECT_EQ(rectsOf(region), Rectlist({Rect(0, 0, 15, 10)}));
    region.SubRect(Rect(0, 0, 15, 10));
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_EQ(region.GetRgnBox(), Rect());
}

TEST(Region, AreasAndLikenessDoNotOverflow)
{
    // The full plane is the largest area there is: 4294967294 squared still fits 64 unsigned bits,
    // with little to spare.
    Region plane(Rect(kMin, kMin, kMax, kMax));
    const uint64_t side = 4294967294ULL; // from -2147483647 to 2147483647
    EXPECT_EQ(plane.Area(), side * side);
    plane.SubRect(Rect(0, 0, 1000, 1000));
    EXPECT_EQ(plane.Area(), side * side - 1000000);
    // The hole splits the plane into a full band above, a left and a right piece beside it, and a
    // full band below.
    EXPECT_EQ(plane.NumRects(), 4u);
    EXPECT_EQ(plane.Derivation(plane), 100);
    EXPECT_EQ(plane.Derivation(Region(Rect(0, 0, 1000, 1000))), 0);

    // The result fits a percentage of twice the shared area over the sum of both areas, rounded
    // down: 2 * 50 * 100 / (100 + 50) = 66.
    EXPECT_EQ(Region(Rect(0, 0, 10, 10)).Derivation(Region(Rect(0, 0, 10, 5))), 66);
    // Two empty regions have an area sum of 0, so this case must not end in a division by zero.
    EXPECT_EQ(Region().Derivation(Region()), 0);
}

TEST(Region, ScaleToTileIndices)
{
    Region region(Rect(5, 5, 20, 17));
    // The first point multiplies and the last one divides. With false the edges round outward: 5 /
    // 16 goes down to 0, while 20 / 16 and 17 / 16 go up to 2, so each tile that is touched
    // counts.
    region.AssignScale(Point(1, 1), Point(16, 16), false, Point(16, 16));
    EXPECT_EQ(rectsOf(region), Rectlist({Rect(0, 0, 2, 2)}));

    Region inward(Rect(5, 5, 40, 40));
    // With true the edges round inward: 5 / 16 goes up to 1 and 40 / 16 down to 2.
    inward.AssignScale(Point(1, 1), Point(16, 16), true, Point(16, 16));
    EXPECT_EQ(rectsOf(inward), Rectlist({Rect(1, 1, 2, 2)})); // only whole tiles
    Region thin(Rect(5, 5, 40, 17));
    // Top 5 / 16 rounds up to 1 and bottom 17 / 16 down to 1, so no row is left and the box must
    // disappear rather than stay with zero height.
    thin.AssignScale(Point(1, 1), Point(16, 16), true, Point(16, 16));
    EXPECT_TRUE(thin.IsEmpty());

    // Stored as bands this is three boxes: rows 0 to 1 hold two, row 1 to 2 holds the rest of the
    // first. Each is then scaled by 2 across and 3 down, which gives the three boxes expected.
    Region doubled = regionOf({Rect(0, 0, 2, 2), Rect(4, 0, 5, 1)});
    doubled.AssignScale(Point(2, 3), Point(1, 1), false, Point(1, 1));
    EXPECT_EQ(rectsOf(doubled), Rectlist({Rect(0, 0, 4, 3), Rect(8, 0, 10, 3), Rect(0, 3, 4, 6)}));
}

TEST(Region, ScaleProductsBeyondThirtyTwoBitsStayExact)
{
    // 3,000,000 * 1000 does not fit 32 bits; the division brings it back into range.
    Region region(Rect(3000000, -3000000, 3000007, -2999990));
    region.AssignScale(Point(1000, 1000), Point(1, 1), false, Point(1000, 1000));
    EXPECT_EQ(region.GetRgnBox(), Rect(3000000, -3000000, 3000007, -2999990));

    // Scaled beyond the range for good: cut off at its end instead of wrapping around.
    Region far(Rect(1 << 29, 0, (1 << 29) + 4, 1));
    // 2^29 * 8 is 2^32, so both the left and the right edge are cut to kMax and no width remains.
    far.AssignScale(Point(8, 1), Point(1, 1), false, Point(1, 1));
    EXPECT_TRUE(far.IsEmpty());
    Region across(Rect(-4, 0, 1 << 29, 1));
    // Only the right edge, 2^29 * 16 = 2^33, is out of range; the left one stays at -4 * 16 = -64.
    across.AssignScale(Point(16, 1), Point(1, 1), false, Point(1, 1));
    EXPECT_EQ(across.GetRgnBox(), Rect(-64, 0, kMax, 1));
}

TEST(Region, OffsetPastTheRangeCutsOff)
{
    Region region(Rect(0, 0, 100, 10));
    // The left edge lands exactly on kMax and the right one is cut to it, so nothing is left.
    region.OffsetRgn(Point(kMax, 0));
    EXPECT_TRUE(region.IsEmpty());
    Region partly(Rect(-10, 0, 100, 10));
    // The left edge becomes kMax - 60 and the right one would be kMax + 50; 60 of the 110 columns
    // survive.
    partly.OffsetRgn(Point(kMax - 50, 0));
    EXPECT_EQ(partly.GetRgnBox(), Rect(kMax - 60, 0, kMax, 10));
    EXPECT_TRUE(partly.check_integrity());
}

TEST(Region, RectangleQueries)
{
    const Region region = regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 20, 5, 25)});
    EXPECT_EQ(region.GetLargestIncludedRect(), Rect(0, 0, 10, 10)); // first of two equal
    EXPECT_EQ(Region().GetLargestIncludedRect(), Rect());
    EXPECT_EQ(region.GetRectFromPoint(Point(25, 9)), Rect(20, 0, 30, 10));
    // x = 30 is the box's right edge and so already outside; a miss gives the default Rect.
    EXPECT_EQ(region.GetRectFromPoint(Point(30, 9)), Rect());
    EXPECT_TRUE(region.PointInRegion(Point(4, 24)));
    EXPECT_FALSE(region.PointInRegion(Point(5, 24)));
    // The answer is 1 when the rectangle is wholly covered, 2 when partly, 0 when not at all. The
    // next one spans columns 5 to 25 and so crosses the gap from 10 to 20, which makes it 2.
    EXPECT_EQ(region.RectInRegion(Rect(1, 1, 5, 5)), 1);
    EXPECT_EQ(region.RectInRegion(Rect(5, 5, 25, 8)), 2);
    EXPECT_EQ(region.RectInRegion(Rect(11, 11, 19, 19)), 0);
    EXPECT_EQ(region.RectInRegion(Rect(kMin, kMin, kMax, kMax)), 2);
}

TEST(Region, RegionDataOrdersAndStrips)
{
    const Region region = regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 10, 5, 17)});
    // a and b share a band and c lies in the one below, so the x flag can only swap a and b, and
    // the y flag moves c before or after them.
    const Rect a(0, 0, 10, 10), b(20, 0, 30, 10), c(0, 10, 5, 17);
    struct Case {
        bool xForward, yForward;
        Rectlist expected;
    } cases[] = {
        {true, true, {a, b, c}},
        {false, true, {b, a, c}},
        {true, false, {c, a, b}},
        {false, false, {c, b, a}},
    };
    for (const Case& item : cases) {
        // Starts with an unrelated box to show that the call replaces the list instead of adding
        // to it.
        Rectlist out{Rect(9, 9, 10, 10)};
        EXPECT_TRUE(region.GetRegionData(out, item.xForward, item.yForward, 0));
        EXPECT_EQ(out, item.expected) << item.xForward << item.yForward;
    }

    Rectlist strips;
    // At most 30 pixels per strip at a width of 10 means 3 rows each; the 7 rows come out as 3, 3
    // and 1.
    Region(Rect(0, 0, 10, 7)).GetRegionData(strips, true, true, 30);
    EXPECT_EQ(strips, Rectlist({Rect(0, 0, 10, 3), Rect(0, 3, 10, 6), Rect(0, 6, 10, 7)}));
    // One row already has 10 pixels, more than the limit of 9; the box then stays whole.
    Region(Rect(0, 0, 10, 7)).GetRegionData(strips, true, true, 9);
    EXPECT_EQ(strips, Rectlist({Rect(0, 0, 10, 7)}));
    // An empty region answers false, yet still clears the list left over from the previous call.
    EXPECT_FALSE(Region().GetRegionData(strips, true, true, 0));
    EXPECT_TRUE(strips.empty());
}

TEST(Region, SnappedMerging)
{
    const Region region = regionOf({Rect(1, 1, 2, 2), Rect(40, 40, 41, 41)});
    Rectlist merged;
    // Snapped outward to the 16 grid the boxes are (0, 0, 16, 16) and (32, 32, 48, 48). Their
    // common box has 48 * 48 pixels, exactly the limit, so the limit itself still allows merging.
    region.ScaleAndMinimzeCosts(Point(16, 16), 48 * 48, merged);
    EXPECT_EQ(merged, Rectlist({Rect(0, 0, 48, 48)}));

    Rectlist separate{Rect(100, 100, 101, 101)}; // kept, and never merged with the first box
    // Here the list is added to, unlike with GetRegionData. The limit is far above any common box
    // of these three, so only the rule about earlier entries keeps the first one apart.
    region.ScaleAndMinimzeCosts(Point(16, 16), 1000000, separate);
    EXPECT_EQ(separate, Rectlist({Rect(100, 100, 101, 101), Rect(0, 0, 48, 48)}));

    Rectlist tooLarge;
    // The common box of 2304 pixels exceeds 1000, so the boxes stay separate, but they are snapped
    // all the same.
    region.ScaleAndMinimzeCosts(Point(16, 16), 1000, tooLarge);
    EXPECT_EQ(tooLarge, Rectlist({Rect(0, 0, 16, 16), Rect(32, 32, 48, 48)}));
}

TEST(Region, CostDrivenMerging)
{
    const Region region = regionOf({Rect(0, 0, 10, 10), Rect(0, 11, 10, 20)});
    Rectlist out{Rect(1, 2, 3, 4), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)};
    // Merging adds the 10 pixels of row 10 at a cost of 1 each and saves one rectangle at 100. In
    // the next call the same row costs 10 * 10 = 100 against a saving of 30, so the boxes stay
    // apart. The old list content is replaced in both.
    region.MinimizeRectCosts(1, 100, out); // one spare row is cheaper than a rectangle
    EXPECT_EQ(out, Rectlist({Rect(0, 0, 10, 20)}));
    region.MinimizeRectCosts(10, 30, out);
    EXPECT_EQ(out, Rectlist({Rect(0, 0, 10, 10), Rect(0, 11, 10, 20)}));
    // Free pixels and a rectangle cost below the first threshold step: ends without merging.
    region.MinimizeRectCosts(0, 1, out);
    EXPECT_EQ(out.size(), 2u);

    // Far apart rectangles are left alone even with huge costs, without overflow.
    const Region corners = regionOf({Rect(kMin, kMin, kMin + 2, kMin + 2), Rect(kMax - 2, kMax - 2, kMax, kMax)});
    // A common box would cover almost 2^64 pixels, so its cost at this price could not be held in
    // 64 bits.
    corners.MinimizeRectCosts(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), out);
    EXPECT_EQ(out.size(), 2u);
}

TEST(Region, TopPartByArea)
{
    Rectlist out{Rect(1, 1, 2, 2)};
    // 250 pixels at a width of 10 need 25 rows, and the cut moves down to the next multiple of 16,
    // which is 32.
    Region(Rect(0, 0, 10, 100)).GetAreaAsRegionData(250, 16, out);
    EXPECT_EQ(out, Rectlist({Rect(0, 0, 10, 32)}));

    const Region gap = regionOf({Rect(0, 0, 10, 10), Rect(0, 50, 10, 60), Rect(0, 70, 10, 80)});
    // The first box gives 100 pixels and the second the missing 50 by y = 55. The cut then moves
    // to 64, so the second box comes whole and the third, starting at 70, is left out.
    gap.GetAreaAsRegionData(150, 16, out); // the second box's slab starts at 48
    EXPECT_EQ(out, Rectlist({Rect(0, 0, 10, 10), Rect(0, 50, 10, 60)}));
    gap.GetAreaAsRegionData(100000, 16, out);
    EXPECT_EQ(out, rectsOf(gap));
    gap.GetAreaAsRegionData(0, 16, out);
    EXPECT_TRUE(out.empty());
    gap.GetAreaAsRegionData(1, 0, out); // a step below one row counts as one row
    EXPECT_EQ(out, Rectlist({Rect(0, 0, 10, 1)}));

    // The area is reached after six rows, at y = 1, and the cut moves to 16. Rows above 0 are not
    // part of the output.
    Region(Rect(0, -5, 10, 20)).GetAreaAsRegionData(60, 16, out);
    EXPECT_EQ(out, Rectlist({Rect(0, 0, 10, 16)}));

    // A band four billion rows tall, one-row slabs: found without walking the rows.
    Region(Rect(0, -2000000000, 1, 2000000000)).GetAreaAsRegionData(3000000000u, 1, out);
    // -2000000000 + 3000000000 rows ends at 1000000000: the rows above 0 count towards the area
    // although the result starts at 0.
    EXPECT_EQ(out, Rectlist({Rect(0, 0, 1, 1000000000)}));
}

TEST(Region, TakingAreaOut)
{
    const Region start = regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 10, 10, 20)});
    Region region = start;
    // Takes whole boxes from the top until one is too large: 100 pixels from the first, then 5
    // columns of 10 rows from the second. The call returns what was taken and leaves the rest in
    // the region.
    const Region taken = region.AssignSubtractArea(150, true);
    EXPECT_EQ(rectsOf(taken), Rectlist({Rect(0, 0, 10, 10), Rect(20, 0, 25, 10)}));
    EXPECT_EQ(rectsOf(region), Rectlist({Rect(25, 0, 30, 10), Rect(0, 10, 10, 20)}));

    region = start;
    // The same from the other end: the last box whole, then the right half of the second one.
    const Region fromEnd = region.AssignSubtractArea(150, false);
    EXPECT_EQ(rectsOf(fromEnd), Rectlist({Rect(25, 0, 30, 10), Rect(0, 10, 10, 20)}));
    EXPECT_EQ(rectsOf(region), Rectlist({Rect(0, 0, 10, 10), Rect(20, 0, 25, 10)}));

    region = start;
    EXPECT_TRUE(region.AssignSubtractArea(0, true).IsEmpty());
    EXPECT_TRUE(region.equals(start));
}

TEST(Region, StrictOrder)
{
    const Region small(Rect(0, 0, 5, 5));
    const Region wide(Rect(0, 0, 10, 5));
    const Region twoBoxes = regionOf({Rect(0, 0, 4, 5), Rect(6, 0, 10, 5)});
    const Region otherTwo = regionOf({Rect(0, 0, 3, 5), Rect(6, 0, 10, 5)});
    EXPECT_TRUE(small.Less(wide));  // extents (0, 0, 5, 5) before (0, 0, 10, 5)
    EXPECT_FALSE(wide.Less(small));
    EXPECT_TRUE(wide.Less(twoBoxes)); // same extents, fewer boxes
    // Extents and box count are equal here, so the boxes themselves decide: the first ends at 3 in
    // one and at 4 in the other.
    EXPECT_TRUE(otherTwo.Less(twoBoxes));
    EXPECT_FALSE(twoBoxes.Less(otherTwo));
    // A region must not come before its own copy, or the order could not be used for sorting.
    EXPECT_FALSE(twoBoxes.Less(Region(twoBoxes)));
    EXPECT_TRUE(Region().Less(small));
}

TEST(Region, OrderedRectsAreTakenUnchanged)
{
    Region region;
    // The list is taken as it stands, so the caller has to supply boxes in band order and the
    // matching extents. The comparison at the end shows that such input equals a region built the
    // usual way.
    EXPECT_TRUE(region.SetExtentsAndOrderedRects(Rect(0, 0, 30, 20), {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 10, 30, 20)}));
    EXPECT_EQ(region.NumRects(), 3u);
    EXPECT_EQ(region.GetRgnBox(), Rect(0, 0, 30, 20));
    EXPECT_TRUE(region.check_integrity());
    EXPECT_TRUE(region.equals(regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 10, 30, 20)})));
}

TEST(Region, BrokenOrderFromACallerStaysMemorySafe)
{
    // The banded order is the caller's promise; breaking it gives wrong sets, never a fault.
    std::mt19937 random(99);
    // One value in four comes from the whole range to provoke overflow; the rest stay near 0 so
    // that boxes meet often.
    auto coordinate = [&random] {
        return random() % 4 == 0 ? std::uniform_int_distribution<int32_t>(kMin, kMax)(random)
                                 : std::uniform_int_distribution<int32_t>(-20, 20)(random);
    };
    for (int round = 0; round < 200; ++round) {
        Rectlist garbage;
        for (int i = 0; i < 6; ++i)
            garbage.push_back(Rect(coordinate(), coordinate(), coordinate(), coordinate()));
        Region broken;
        ASSERT_TRUE(broken.SetExtentsAndOrderedRects(Rect(coordinate(), coordinate(), coordinate(), coordinate()), garbage));
        const Region other = regionOf({Rect(coordinate(), -5, 10, 10), Rect(-10, coordinate(), 3, 12)});
        Rectlist out;
        // No result is compared from here on, as broken input has no right answer; the round
        // passes when all calls return.
        broken.Union(other).GetRegionData(out, false, false, 0);
        broken.Subtract(other).MinimizeRectCosts(1, 10, out);
        other.Subtract(broken).ScaleAndMinimzeCosts(Point(4, 4), 100, out);
        broken.Intersect(other).GetAreaAsRegionData(10, 3, out);
        Region copy = broken;
        copy.AssignXor(other);
        copy.OffsetRgn(Point(3, 3));
        copy.AssignScale(Point(2, 2), Point(3, 3), true, Point(2, 2));
        copy.AssignSubtractArea(20, false);
        broken.RectInRegion(Rect(-3, -3, 3, 3));
    }
}

TEST(Region, EqualsWithOffset)
{
    const Region region = regionOf({Rect(0, 0, 10, 10), Rect(20, 5, 30, 25)});
    Region moved = region;
    moved.OffsetRgn(Point(3, -2));
    // The offset is applied to the argument: moved shifted by (-3, 2) lies on region again.
    EXPECT_TRUE(region.equals(moved, Point(-3, 2)));
    EXPECT_TRUE(moved.equals(region, Point(3, -2)));
    EXPECT_FALSE(region.equals(moved));
}

// A pixel model of the same regions on a canvas around the origin.
class PixelModel {
public:
    // The canvas covers -64 to 63 on both axes, one byte per pixel.
    static constexpr int kSize = 128;
    static constexpr int kOrigin = 64;

    // A point off the canvas reads as unset; the range test must come first, because index does
    // not check.
    bool at(int x, int y) const { return inside(x, y) && mPixels[index(x, y)]; }
    // Clips to the canvas, and an empty or inverted box runs no loop at all.
    void set(const Rect& r, bool value)
    {
        for (int y = std::max(r.top, -kOrigin); y < std::min(r.bottom, kOrigin); ++y)
            for (int x = std::max(r.left, -kOrigin); x < std::min(r.right, kOrigin); ++x)
                mPixels[index(x, y)] = value ? 1 : 0;
    }
    static PixelModel of(const Region& region)
    {
        PixelModel model;
        for (const Rect& r : rectsOf(region))
            model.set(r, true);
        return model;
    }
    // op receives this model's pixel first and the other's second, which matters for subtraction.
    template <class Op> PixelModel combine(const PixelModel& other, Op op) const
    {
        PixelModel out;
        for (size_t i = 0; i < mPixels.size(); ++i)
            out.mPixels[i] = op(mPixels[i] != 0, other.mPixels[i] != 0) ? 1 : 0;
        return out;
    }
    // Requires fitsMoved for the same distance: the target index is not checked, so a pixel pushed
    // off the side would land in a neighbouring row or outside the array.
    PixelModel moved(int dx, int dy) const
    {
        PixelModel out;
        for (int y = -kOrigin; y < kOrigin; ++y)
            for (int x = -kOrigin; x < kOrigin; ++x)
                if (at(x, y))
                    out.mPixels[index(x + dx, y + dy)] = 1;
        return out;
    }
    // True when every set pixel moved by (dx, dy) stays on the canvas.
    bool fitsMoved(int dx, int dy) const
    {
        for (int y = -kOrigin; y < kOrigin; ++y)
            for (int x = -kOrigin; x < kOrigin; ++x)
                if (at(x, y) && !inside(x + dx, y + dy))
                    return false;
        return true;
    }
    uint64_t rowCount(int y) const
    {
        uint64_t n = 0;
        for (int x = -kOrigin; x < kOrigin; ++x)
            n += at(x, y);
        return n;
    }
    // Relies on pixels being stored as exactly 0 or 1.
    uint64_t count() const { return static_cast<uint64_t>(std::count(mPixels.begin(), mPixels.end(), 1)); }
    // The region built from the model's row runs, one pixel row at a time.
    Region toRegion() const
    {
        Rectlist runs;
        for (int y = -kOrigin; y < kOrigin; ++y)
            for (int x = -kOrigin; x < kOrigin;) {
                if (!at(x, y)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < kOrigin && at(end, y))
                    ++end;
                // Each run is one row high, so a 10 by 10 square arrives as ten boxes that the
                // Region constructor has to join into one.
                runs.push_back(Rect(x, y, end, y + 1));
                x = end;
            }
        return Region(runs);
    }
    bool operator==(const PixelModel& other) const { return mPixels == other.mPixels; }

private:
    static bool inside(int x, int y) { return x >= -kOrigin && x < kOrigin && y >= -kOrigin && y < kOrigin; }
    // Row by row from the top left corner: (-64, -64) is 0, (0, 0) is 64 * 128 + 64 = 8256.
    static size_t index(int x, int y) { return static_cast<size_t>((y + kOrigin) * kSize + x + kOrigin); }

    std::vector<uint8_t> mPixels = std::vector<uint8_t>(kSize * kSize, 0);
};

class RandomRegions {
public:
    explicit RandomRegions(uint32_t seed) : mRandom(seed) {}

    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mRandom); }
    Rect rect()
    {
        const int x = between(-24, 20), y = between(-24, 20);
        // Edges stay within -26 and 36, so a fresh box lies on the canvas with room left for
        // moves.
        return Rect(x, y, x + between(-2, 16), y + between(-2, 16)); // sometimes empty
    }
    Region region()
    {
        Rectlist rects;
        for (int i = between(0, 6); i > 0; --i)
            rects.push_back(rect());
        return Region(rects);
    }

private:
    std::mt19937 mRandom;
};

void expectMatchesModel(const Region& region, const PixelModel& model, RandomRegions& random)
{
    ASSERT_TRUE(region.check_integrity());
    ASSERT_TRUE(PixelModel::of(region) == model);
    // Overlapping boxes would leave the pixels unchanged but count twice in Area, so this
    // comparison catches them.
    EXPECT_EQ(region.Area(), model.count());
    // Canonical: the same pixels built another way give the same boxes.
    EXPECT_TRUE(region.equals(model.toRegion()));
    for (int i = 0; i < 8; ++i) {
        const Point p(random.between(-30, 40), random.between(-30, 40));
        EXPECT_EQ(region.PointInRegion(p), model.at(p.x, p.y));
        const Rect r = random.rect();
        uint64_t covered = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                covered += model.at(x, y);
        // Zero is tested first, because an empty rectangle covers nothing and must give 0, not 1.
        const int expected = covered == 0 ? 0 : covered == r.area() ? 1 : 2;
        EXPECT_EQ(region.RectInRegion(r), expected) << r;
    }
}

TEST(RegionModel, RandomOperationsMatchPixelModel)
{
    RandomRegions random(20261214);
    Region region;
    PixelModel model;
    for (int step = 0; step < 3000; ++step) {
        const Region other = random.region();
        const PixelModel otherModel = PixelModel::of(other);
        const int op = random.between(0, 9);
        SCOPED_TRACE(testing::Message() << "step " << step << ", operation " << op);
        switch (op) {
        case 0: {
            const Rect r = random.rect();
            region.AddRect(r);
            model.set(r, true);
            break;
        }
        case 1: {
            const Rect r = random.rect();
            region.SubRect(r);
            model.set(r, false);
            break;
        }
        case 2:
            EXPECT_TRUE(region.Union(other).equals(Region(other).Union(region)));
            region.AssignUnion(other);
            model = model.combine(otherModel, [](bool a, bool b) { return a || b; });
            break;
        case 3: {
            // Has to be computed before the assigning form changes region; both forms must agree.
            const Region viaConst = region.Intersect(other);
            region.AssignIntersect(other);
            EXPECT_TRUE(region.equals(viaConst));
            model = model.combine(otherModel, [](bool a, bool b) { return a && b; });
            break;
        }
        case 4: {
            const Region viaConst = region.Subtract(other);
            region.AssignSubtract(other);
            EXPECT_TRUE(region.equals(viaConst));
            model = model.combine(otherModel, [](bool a, bool b) { return a && !b; });
            break;
        }
        case 5:
            region.AssignXor(other);
            model = model.combine(otherModel, [](bool a, bool b) { return a != b; });
            break;
        case 6: {
            const int dx = random.between(-6, 6), dy = random.between(-6, 6);
            // Leaves the switch and skips the move for both sides: the region could go past the
            // canvas, but the model would lose those pixels.
            if (!model.fitsMoved(dx, dy))
                break;
            region.OffsetRgn(Point(dx, dy));
            model = model.moved(dx, dy);
            break;
        }
        case 7: {
            const int area = random.between(0, 400);
            const uint64_t before = region.Area();
            // Kept so that the part taken and the rest can be shown to be disjoint and to add up
            // to the former region.
            const Region whole = region;
            const Region taken = region.AssignSubtractArea(area, random.between(0, 1) == 1);
            EXPECT_TRUE(taken.Intersect(region).IsEmpty());
            EXPECT_TRUE(taken.Union(region).equals(whole));
            if (static_cast<uint64_t>(area) >= before) {
                EXPECT_TRUE(region.IsEmpty());
            }
            // The pixels to be taken are not predicted here, so the model is read back from the
            // region to keep the two in step.
            model = PixelModel::of(region);
            break;
        }
        case 9: { // the top part by area, against the pixel rows
            const unsigned area = static_cast<unsigned>(random.between(1, 600));
            const int rows = random.between(1, 20);
            int border = PixelModel::kOrigin + 64; // beyond the canvas when never reached
            uint64_t above = 0;
            // Counts from the canvas top, so rows above 0 add to the area too.
            for (int y = -PixelModel::kOrigin; y < PixelModel::kOrigin; ++y) {
                above += model.rowCount(y);
                if (above >= area) {
                    // The row that reaches the area is included, then the border moves down to a
                    // multiple of rows: y = 24 with 16 rows gives 25, then 32.
                    for (border = y + 1; border % rows != 0;)
                        ++border;
                    // Ends the row loop only, not the case.
                    break;
                }
            }
            Rectlist expected;
            for (const Rect& r : rectsOf(region)) {
                if (r.top < border)
                    expected.push_back(Rect(r.left, std::max(r.top, 0), r.right, std::min(r.bottom, border)));
            }
            Rectlist top;
            region.GetAreaAsRegionData(area, rows, top);
            EXPECT_EQ(top, expected) << area << " by " << rows;
            break;
        }
        case 8: // start afresh now and then, so that the region does not only grow or vanish
            region = other;
            model = otherModel;
            break;
        }
        expectMatchesModel(region, model, random);
        // A failed ASSERT leaves just the helper, so the loop has to stop here; with region and
        // model apart, later steps would only repeat the failure.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
