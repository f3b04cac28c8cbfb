#include "graphic/Geometry.h"
#include "log/FullLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using hx::CGRect;
using hx::Point;
using hx::Rect;
using hx::Rectlist;
using hx::RelativeCorner;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(GeometryText, PointAndRectTexts)
{
    EXPECT_EQ(Point(3, -4).toString(), "    x: 3, y: -4");
    EXPECT_EQ(Rect(1, 2, 4, 6).toString(), "    rect:     x: 1, y: 2, 3x4");
    EXPECT_EQ(Rect(5, 5, 2, 9).toString(), "    rect:     x: 5, y: 5, 0x0");
    std::ostringstream out;
    out << Point(1, 2) << '|' << Rect(0, 0, 1, 1);
    EXPECT_EQ(out.str(), "    x: 1, y: 2|    rect:     x: 0, y: 0, 1x1");

    std::ostringstream list;
    hx::FullLog::incTab(1);
    list << Rectlist{Rect(1, 2, 4, 6), Rect(0, 0, 1, 1)} << Rectlist{};
    hx::FullLog::incTab(-1);
    EXPECT_EQ(list.str(), "        rect:     x: 1, y: 2, 3x4\n        rect:     x: 0, y: 0, 1x1\n");
}

TEST(GeometryRect, SizesAreZeroWhenEmptyAndNeverOverflow)
{
    EXPECT_EQ(Rect(0, 0, 10, 0).width(), 0);
    EXPECT_EQ(Rect(0, 0, 0, 10).height(), 0);
    const Rect huge(kMin, kMin, kMax, kMax);
    EXPECT_EQ(huge.width(), 4294967295LL);
    EXPECT_EQ(huge.area(), 4294967295ULL * 4294967295ULL);
}

struct SnapCase {
    Rect rect;
    Point grid;
    Rect outward;
    Rect inward;
};

TEST(GeometryRect, SnapTable)
{
    const SnapCase cases[] = {
        {{-1, -1, 1, 1}, {16, 16}, {-16, -16, 16, 16}, {0, 0, 0, 0}},
        {{1, 1, 31, 31}, {16, 16}, {0, 0, 32, 32}, {16, 16, 16, 16}},
        {{-17, 3, -15, 20}, {16, 8}, {-32, 0, 0, 24}, {-16, 8, -16, 16}},
        {{5, 5, 7, 7}, {0, -3}, {5, 5, 7, 7}, {5, 5, 7, 7}}, // no grid: unchanged, no division by zero
        {{kMax - 3, kMin + 3, kMax, kMin + 5}, {16, 16}, {kMax - 15, kMin, kMax, kMin + 16}, {kMax, kMin + 16, kMax - 15, kMin}},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.rect.toString());
        EXPECT_EQ(c.rect.Snap(c.grid), c.outward);
        EXPECT_EQ(c.rect.SnapMin(c.grid), c.inward);
        Rect assigned = c.rect;
        assigned.AssignSnap(c.grid);
        EXPECT_EQ(assigned, c.outward);
    }
}

TEST(GeometryRect, DerivationMeasuresOverlap)
{
    EXPECT_EQ(Rect(0, 0, 10, 10).Derivation(Rect(0, 0, 10, 10)), 100);
    EXPECT_EQ(Rect(0, 0, 10, 10).Derivation(Rect(10, 0, 20, 10)), 0);
    EXPECT_EQ(Rect(0, 0, 10, 10).Derivation(Rect(5, 0, 15, 10)), 50);
    EXPECT_EQ(Rect().Derivation(Rect()), 0);
    const Rect huge(kMin, kMin, kMax, kMax);
    EXPECT_EQ(huge.Derivation(huge), 100);
}

TEST(GeometryRect, AssignSubtractAreaCutsWholeColumns)
{
    Rect rect(0, 0, 10, 10);
    EXPECT_EQ(rect.AssignSubtractArea(25, true), Rect(0, 0, 3, 10));
    EXPECT_EQ(rect, Rect(3, 0, 10, 10));
    EXPECT_EQ(rect.AssignSubtractArea(14, false), Rect(9, 0, 10, 10));
    EXPECT_EQ(rect, Rect(3, 0, 9, 10));
    EXPECT_EQ(rect.AssignSubtractArea(-5, true), Rect(3, 0, 3, 10));
    EXPECT_EQ(rect, Rect(3, 0, 9, 10));
    EXPECT_EQ(rect.AssignSubtractArea(std::numeric_limits<int>::max(), true), Rect(3, 0, 9, 10));
    EXPECT_TRUE(rect.isEmpty());
    Rect empty(4, 4, 4, 9);
    EXPECT_EQ(empty.AssignSubtractArea(10, true), Rect());
    EXPECT_EQ(empty, Rect(4, 4, 4, 9));
}

TEST(GeometryRect, CGRectConversions)
{
    CGRect cg;
    cg.origin.x = 1.7;
    cg.origin.y = -2.5;
    cg.size.width = 3.6;
    cg.size.height = 1.0;
    EXPECT_EQ(Rect(cg), Rect(1, -2, 5, -1)); // truncated after the addition
    Rect out;
    Rect::asRect(out, cg);
    EXPECT_EQ(out, Rect(1, -2, 5, -1));

    const CGRect back = Rect::ConvertToCGRect(Rect(kMin, 0, kMax, -5));
    EXPECT_EQ(back.origin.x, double{kMin});
    EXPECT_EQ(back.size.width, 4294967295.0);
    EXPECT_EQ(back.size.height, -5.0); // no emptiness test

    // Values a double holds but 32 bits do not are cut off; NaN counts as 0.
    cg.origin.x = 1e300;
    cg.size.width = 0;
    cg.origin.y = std::nan("");
    cg.size.height = 5;
    EXPECT_EQ(Rect(cg), Rect(kMax, 0, kMax, 0));
    cg.origin.x = -1e300;
    EXPECT_EQ(Rect(cg).left, kMin);
}

TEST(GeometryRelativeCorner, AbsolutePlacesPointOnEdges)
{
    RelativeCorner corner;
    corner.Set(RelativeCorner::Right, 5000, -2, RelativeCorner::Top, 0, 3);
    EXPECT_EQ(corner.Absolute(Rect(10, 0, 30, 10)), Point(38, 3));
    corner.Set(RelativeCorner::Left, -2500, 0, RelativeCorner::Bottom, 10000, 0);
    EXPECT_EQ(corner.Absolute(Rect(10, 0, 30, 10)), Point(5, 20));
    corner.Set(static_cast<RelativeCorner::X_Pos>(7), 10000, kMax, RelativeCorner::Top, 0, 0);
    EXPECT_EQ(corner.Absolute(Rect(0, 0, kMax, 1)).x, kMax); // far beyond the range: cut off
}

TEST(GeometryRectlist, AreaCountsNonEmptyRectanglesWithoutWrapping)
{
    Rectlist list;
    list.CopyFrom({Rect(0, 0, 10, 10), Rect(5, 5, 2, 9), Rect(0, 0, 3, 3)});
    EXPECT_EQ(list.Area(), 109u);
    const Rect huge(kMin, kMin, kMax, kMax);
    list.CopyFrom({huge, huge});
    EXPECT_EQ(list.Area(), std::numeric_limits<uint64_t>::max());
}

TEST(GeometryPoint, OrderIsByXThenY)
{
    EXPECT_TRUE(Point(1, 9) < Point(2, 0));
    EXPECT_TRUE(Point(1, 0) < Point(1, 1));
    EXPECT_FALSE(Point(1, 1) < Point(1, 1));
}

} // namespace

namespace {

struct DeltaCase {
    Rect previous;
    Rect current;
    uint16_t word;
};

TEST(GeometryRectlist, DeltaWordsTable)
{
    constexpr uint16_t kNone = Rectlist::kNoDeltaWord;
    const DeltaCase cases[] = {
        {{10, 0, 20, 5}, {10, 5, 20, 10}, 0x5000},            // directly below, 5 rows, same edges
        {{0, 0, 0, 0}, {0, 0, 3, 2}, 0x203D},                 // the first rectangle follows (0, 0, 0, 0)
        {{40, 0, 80, 5}, {9, 5, 111, 20}, 0xF7E1},            // edge changes of 31 and height 15
        {{40, 0, 80, 5}, {71, 5, 49, 5}, 0x085F},             // empty, given back exactly
        {{40, 0, 80, 5}, {8, 5, 80, 6}, kNone},               // left edge 32 away
        {{40, 0, 80, 5}, {40, 5, 112, 6}, kNone},             // right edge 32 away
        {{40, 0, 80, 5}, {40, 5, 80, 21}, kNone},             // 16 rows
        {{40, 0, 80, 5}, {40, 6, 80, 7}, kNone},              // a gap above
        {{40, 0, 80, 5}, {41, 5, 81, 20}, kNone},             // the word would be 0xFFFF
        {{40, 0, 80, 5}, {40, 5, 40, 9}, kNone},              // empty with rows: the word would lose them
        {{kMin, 0, kMax, 5}, {kMax, 5, kMin, 6}, kNone},      // no overflow on far edges
    };
    for (const DeltaCase& c : cases) {
        SCOPED_TRACE(c.current.toString());
        const uint16_t word = Rectlist::EncodeDeltaRect(c.previous, c.current);
        EXPECT_EQ(word, c.word);
        if (word != kNone) {
            EXPECT_EQ(Rectlist::DecodeDeltaRect(c.previous, word), c.current);
        }
    }
}

} // namespace
