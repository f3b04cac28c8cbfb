#include "graphic/Bitmap.h"
#include "mem/MemoryAtomList.h"
#include "support/ByteBufferText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::Region;

constexpr uint32_t kWhite = 0x00FFFFFF;

using PixelSet = std::set<std::pair<int, int>>;

// The positions whose pixel is `value`.
PixelSet pixelsEqualTo(const Bitmap& bitmap, uint32_t value)
{
    PixelSet found;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.getPixel(Point(x, y)) == value)
                found.emplace(x, y);
    return found;
}

PixelSet pixelsOf(const Rect& r)
{
    PixelSet set;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            set.emplace(x, y);
    return set;
}

// The pixels of `bitmap` with the value at (x, y) = x + 16 * y + fourth byte.
void paintGradient(Bitmap& bitmap, uint32_t fourth = 0)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.pixels()[y * bitmap.width() + x] = (fourth << 24) | static_cast<uint32_t>(x + 16 * y);
}

TEST(Bitmap, SizingAndStates)
{
    Bitmap bitmap(4, 3, true);
    EXPECT_TRUE(bitmap.hasBuffer());
    EXPECT_EQ(bitmap.GetClipping().GetRgnBox(), Rect(0, 0, 4, 3));
    EXPECT_EQ(bitmap.toString(), "has buffer: yes, size: " + Point(4, 3).toString() + ", row offset: 16");

    bitmap.setBackgroundColor(0x00123456);
    bitmap.SetOrigin(Point(7, 8));
    bitmap.PushState();
    bitmap.PushState();
    bitmap.Init(0, 20);
    EXPECT_FALSE(bitmap.hasBuffer());
    EXPECT_TRUE(bitmap.GetClipping().IsEmpty());
    EXPECT_EQ(bitmap.GetOrigin(), Point(7, 8));
    EXPECT_EQ(bitmap.backgroundColor(), 0u);
    bitmap.PopState();
    EXPECT_EQ(bitmap.GetOrigin(), Point()) << "Init leaves exactly one state";
    EXPECT_EQ(bitmap.toString(), "has buffer: no, size: " + Point(0, 20).toString() + ", row offset: 0");

    Bitmap negative(-5, 10, false);
    EXPECT_EQ(negative.size(), Point(0, 10));
    EXPECT_FALSE(negative.hasBuffer());

    // An unsized bitmap has no state until something sets one.
    Bitmap unsized;
    EXPECT_TRUE(unsized.GetClipping().IsEmpty());
    unsized.TranslateOrigin(Point(2, 3));
    EXPECT_EQ(unsized.GetOrigin(), Point(2, 3));
}

TEST(Bitmap, AdoptedBufferKeepsAnExistingStack)
{
    Bitmap bitmap;
    bitmap.Init_wo_Context(std::unique_ptr<uint32_t[]>(new uint32_t[6]{1, 2, 3, 4, 5, 6}), 3, 2, true);
    EXPECT_EQ(bitmap.GetClipping().GetRgnBox(), Rect(0, 0, 3, 2));
    EXPECT_EQ(bitmap.getPixel(2u, 1u), 6u);

    Bitmap sized(10, 10, false);
    sized.SetOrigin(Point(1, 1));
    sized.Init_wo_Context(std::unique_ptr<uint32_t[]>(new uint32_t[4]()), 2, 2, false);
    EXPECT_EQ(sized.GetOrigin(), Point(1, 1));
    EXPECT_EQ(sized.GetClipping().GetRgnBox(), Rect(0, 0, 10, 10));
}

TEST(Bitmap, FillWithoutAlphaClearsTheFourthByte)
{
    Bitmap opaque(3, 3, false, 0xFF123456);
    EXPECT_EQ(pixelsEqualTo(opaque, 0x00123456).size(), 9u);

    Bitmap withAlpha(3, 3, true, 0xFF123456);
    EXPECT_EQ(pixelsEqualTo(withAlpha, 0xFF123456).size(), 9u);
}

TEST(Bitmap, FillFollowsOriginAndClip)
{
    Bitmap bitmap(50, 50, false, 0);
    bitmap.SetOrigin(Point(10, 10));
    bitmap.SetClipping(Region(Rect(0, 0, 100, 100)));
    EXPECT_EQ(bitmap.GetClipping().GetRgnBox(), Rect(0, 0, 40, 40));
    bitmap.FillRect(Rect(0, 0, 100, 100), kWhite);
    EXPECT_EQ(pixelsEqualTo(bitmap, kWhite), pixelsOf(Rect(10, 10, 50, 50)));
}

TEST(Bitmap, AClipWithoutRectanglesFillsEverythingButDrawsNoLines)
{
    Bitmap bitmap(8, 8, false, 0);
    bitmap.SetClipping(Region());
    bitmap.DrawLine(Point(0, 0), Point(7, 7), kWhite);
    bitmap.DrawRect(Rect(1, 1, 5, 5), kWhite);
    EXPECT_TRUE(pixelsEqualTo(bitmap, kWhite).empty());

    bitmap.FillRect(Rect(-20, 4, 20, 100), kWhite);
    EXPECT_EQ(pixelsEqualTo(bitmap, kWhite), pixelsOf(Rect(0, 4, 8, 8)));
}

TEST(Bitmap, TransparentFillWeighsOldPixelAndColour)
{
    Bitmap bitmap(4, 1, true, 0xFF204060);
    bitmap.FillTransparentRect(Rect(0, 0, 1, 1), 0, kWhite);
    bitmap.FillTransparentRect(Rect(1, 0, 2, 1), 255, kWhite);
    bitmap.FillTransparentRegion(Region(Rect(2, 0, 4, 1)), 128, 0);
    EXPECT_EQ(bitmap.getPixel(0u, 0u), 0x00FEFEFEu) << "transparency 0 paints the colour, scaled by 255/256";
    EXPECT_EQ(bitmap.getPixel(1u, 0u), 0x001F3F5Fu) << "255 keeps the old pixel, scaled by 255/256";
    EXPECT_EQ(bitmap.getPixel(3u, 0u), 0x00102030u);
}

TEST(Bitmap, Lines)
{
    Bitmap bitmap(6, 6, false, 0);
    bitmap.DrawRect(Rect(0, 0, 2, 2), kWhite);
    EXPECT_EQ(pixelsEqualTo(bitmap, kWhite), (PixelSet{{0, 0}, {1, 0}, {0, 2}, {1, 2}, {0, 1}, {2, 0}, {2, 1}}));

    // Far edges: only the stretch inside the bitmap is walked.
    Bitmap wide(4, 4, false, 0);
    wide.DrawRect(Rect(-2147483647 - 1, 1, 2147483647, 2), kWhite);
    EXPECT_EQ(pixelsEqualTo(wide, kWhite), (PixelSet{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}));

    struct Case {
        Point a, b;
        PixelSet expected;
    };
    const Case cases[] = {
        {Point(0, 0), Point(4, 2), {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {Point(4, 2), Point(0, 0), {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {Point(0, 4), Point(2, 0), {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}}},
        {Point(3, 3), Point(3, 3), {{3, 3}}},
        {Point(-2, 1), Point(2, 1), {{0, 1}, {1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        Bitmap canvas(6, 6, false, 0);
        canvas.DrawLine(c.a, c.b, kWhite);
        EXPECT_EQ(pixelsEqualTo(canvas, kWhite), c.expected) << c.a << " to " << c.b;
    }
}

// A line walked step by step from the end with the smaller coordinate along its longer axis,
// the diagonal step taken only when it lands strictly nearer the ideal line.
PixelSet walkedLine(Point a, Point b, const Rect& visible)
{
    const bool alongX = std::abs(b.y - a.y) < std::abs(b.x - a.x);
    const Point start = alongX ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
    const Point end = start == a ? b : a;
    const int ex = end.x - start.x, ey = end.y - start.y;
    const Point straight = alongX ? Point(1, 0) : Point(0, 1);
    const Point diagonal = alongX ? Point(1, ey >= 0 ? 1 : -1) : Point(ex >= 0 ? 1 : -1, 1);
    const auto measure = [&](int x, int y) { return std::abs(ex * (y - start.y) - ey * (x - start.x)); };
    PixelSet points;
    int x = start.x, y = start.y;
    for (int n = std::max(ex, ey); n >= 0; --n) {
        if (x >= visible.left && x < visible.right && y >= visible.top && y < visible.bottom)
            points.emplace(x, y);
        const Point step = measure(x + diagonal.x, y + diagonal.y) < measure(x + straight.x, y + straight.y) ? diagonal : straight;
        x += step.x;
        y += step.y;
    }
    return points;
}

TEST(Bitmap, LinesMatchTheStepByStepWalk)
{
    for (int ax = -3; ax < 8; ++ax)
        for (int ay = -3; ay < 8; ++ay)
            for (int bx = -3; bx < 8; ++bx)
                for (int by = -3; by < 8; ++by) {
                    Bitmap canvas(5, 4, false, 0);
                    canvas.DrawLine(Point(ax, ay), Point(bx, by), kWhite);
                    ASSERT_EQ(pixelsEqualTo(canvas, kWhite), walkedLine(Point(ax, ay), Point(bx, by), Rect(0, 0, 5, 4)))
                        << ax << "," << ay << " to " << bx << "," << by;
                }

    // Far end points cost no more than the part inside the bitmap.
    Bitmap canvas(4, 4, false, 0);
    canvas.DrawLine(Point(-2147483647 - 1, -2147483647 - 1), Point(2147483647, 2147483647), kWhite);
    EXPECT_EQ(pixelsEqualTo(canvas, kWhite), (PixelSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    Bitmap flat(4, 4, false, 0);
    flat.DrawLine(Point(-2000000000, 1), Point(2000000000, 2), kWhite);
    // x = 0 is the middle of the line, where it crosses from row 1 to row 2: the tie goes straight.
    EXPECT_EQ(pixelsEqualTo(flat, kWhite), (PixelSet{{0, 1}, {1, 2}, {2, 2}, {3, 2}}));
}

TEST(Bitmap, PixelsDrawnThroughOriginAndClip)
{
    Bitmap bitmap(6, 6, false, 0);
    bitmap.SetOrigin(Point(2, 1));
    bitmap.SetClipping(Region(Rect(0, 0, 2, 2)));
    bitmap.PushState();
    bitmap.SetOrigin(Point(0, 0));
    bitmap.PopState();
    // The clip is compared with the pixel position as it stands.
    bitmap.DrawRect(Rect(-2, -1, 1, 1), kWhite);
    EXPECT_EQ(pixelsEqualTo(bitmap, kWhite), (PixelSet{{0, 0}, {1, 0}, {0, 1}}));
}

TEST(Bitmap, AlphaCopyBlendsByTransparency)
{
    Bitmap target(2, 1, true, kWhite);
    Bitmap source(2, 1, true);
    source.pixels()[0] = 0xFF102030;
    source.pixels()[1] = 0x00102030;
    target.BitBltAlpha(Point(), source, Rect(0, 0, 2, 1));
    EXPECT_EQ(target.getPixel(0u, 0u), 0x00FEFEFEu);
    EXPECT_EQ(target.getPixel(1u, 0u), 0x000F1F2Fu);
}

TEST(Bitmap, AlphaCopyIsCutToBothBitmaps)
{
    Bitmap source(32, 32, true, 0x00ABCDEF);
    Bitmap target(64, 64, true, 0);
    target.BitBltAlpha(Point(-5, -3), source, Rect(0, 0, 32, 32));
    EXPECT_EQ(pixelsEqualTo(target, 0x00AACCEE), pixelsOf(Rect(0, 0, 27, 29)));

    Bitmap small(4, 4, true, 0);
    // The source's (0, 0) lands on (2, 3); the parts of the rectangle beyond the source read nothing.
    small.BitBltAlpha(Point(2, 3), source, Rect(-10, -10, 100, 100));
    EXPECT_EQ(pixelsEqualTo(small, 0x00AACCEE), pixelsOf(Rect(2, 3, 4, 4)));
}

TEST(Bitmap, RegionCopyWithoutAlphaCopiesAllBytes)
{
    Bitmap source(4, 4, false);
    paintGradient(source, 0x7F);
    Bitmap target(4, 4, true, 0);
    target.SetOrigin(Point(1, 0));
    // The region's box starts at (1, 1): it is placed at point (0, 0) + origin.
    target.BitBlt(Point(0, 0), source, Region(Rect(1, 1, 3, 3)), false);
    EXPECT_EQ(target.getPixel(1u, 0u), 0x7F000000u | (1 + 16));
    EXPECT_EQ(target.getPixel(2u, 1u), 0x7F000000u | (2 + 32));
    EXPECT_EQ(pixelsEqualTo(target, 0).size(), 12u);
}

TEST(Bitmap, RegionCopyBlendsByOpacityOrTransparency)
{
    Bitmap source(1, 1, true, 0x40FF0000);
    Bitmap opaque(1, 1, true, 0x000000FF);
    opaque.BitBlt(Point(), source, Region(Rect(0, 0, 1, 1)), true);
    EXPECT_EQ(opaque.getPixel(0u, 0u), 0x003F00BEu) << "fourth byte as opacity: 0x40 of the source";
    Bitmap transparent(1, 1, true, 0x000000FF);
    transparent.BitBlt(Point(), source, Region(Rect(0, 0, 1, 1)), false);
    EXPECT_EQ(transparent.getPixel(0u, 0u), 0x00BE003Fu) << "fourth byte as transparency: 0xBF of the source";
}

TEST(Bitmap, RegionCopiesStayInsideBothBitmapsWithoutClip)
{
    Bitmap source(8, 8, false, kWhite);
    Bitmap target(4, 4, false, 0);
    target.SetClipping(Region());
    target.BitBlt(Point(2, 2), source, Region(Rect(0, 0, 8, 8)), false);
    EXPECT_EQ(pixelsEqualTo(target, kWhite), pixelsOf(Rect(2, 2, 4, 4)));

    Bitmap channels(4, 4, false, 0);
    channels.SetClipping(Region());
    channels.BitBlt(Point(-3, -3), source, Region(Rect(0, 0, 8, 8)), 24, 16);
    EXPECT_EQ(pixelsEqualTo(channels, 0xFF000000).size(), 16u);

    // A region beyond the source and a placement far outside read and write nothing.
    Bitmap far(4, 4, false, 0);
    far.SetClipping(Region());
    far.BitBlt(Point(2147483000, -2147483000), source, Region(Rect(-2147483647, 0, 2147483647, 5)), false);
    far.BitBlt(Point(0, 0), source, Region(Rect(100, 100, 200, 200)), false);
    EXPECT_EQ(pixelsEqualTo(far, 0).size(), 16u);
}

TEST(Bitmap, ChannelCopyPutsTheMaskIntoTheFourthByte)
{
    Bitmap mask(2, 2, false, 0x00AB0000);
    Bitmap image(3, 3, true, 0x11223344);
    image.BitBlt(Point(), mask, Region(Rect(0, 0, 2, 2)), 24, 16);
    EXPECT_EQ(pixelsEqualTo(image, 0xAB223344), pixelsOf(Rect(0, 0, 2, 2)));
    EXPECT_EQ(pixelsEqualTo(image, 0x11223344).size(), 5u);

    image.BitBlt(Point(), mask, Region(Rect(0, 0, 2, 2)), 32, 16);
    EXPECT_EQ(pixelsEqualTo(image, 0xAB223344).size(), 4u) << "a shift beyond the fourth byte copies nothing";
}

TEST(Bitmap, CopyFromSourceWithAlphaStartsFromBlack)
{
    Bitmap source(2, 2, true);
    source.pixels()[0] = 0x80FF0000;
    source.pixels()[1] = 0x00FF0000;
    source.pixels()[2] = 0xFF00FF00;
    source.pixels()[3] = 0x000000FF;
    source.SetClipping(Region(Rect(0, 0, 2, 1)));

    Bitmap copy(3, 3, source);
    EXPECT_TRUE(copy.hasAlpha());
    EXPECT_EQ(copy.GetClipping().GetRgnBox(), Rect(0, 0, 2, 1));
    EXPECT_EQ(copy.getPixel(0u, 0u), 0x007E0000u);
    EXPECT_EQ(copy.getPixel(1u, 0u), 0x00FE0000u);
    EXPECT_EQ(pixelsEqualTo(copy, 0).size(), 7u) << "outside the source's clip the pixels are black";

    Bitmap opaque(1, 1, false, 0x00123456);
    Bitmap plain(2, 1, opaque);
    EXPECT_FALSE(plain.hasAlpha());
    EXPECT_EQ(plain.getPixel(0u, 0u), 0x00123456u);
}

TEST(Bitmap, PlainCopies)
{
    Bitmap source(4, 4, false);
    paintGradient(source);
    Bitmap target(4, 4, false, kWhite);
    target.SetOrigin(Point(1, 1));
    target.BitBltCopy(Point(1, -2), source, Rect(0, 0, 4, 4));
    // Source rows 1 to 3 land at rows 0 to 2, source columns 0 and 1 at columns 2 and 3.
    EXPECT_EQ(target.getPixel(2u, 0u), 0u + 16);
    EXPECT_EQ(target.getPixel(3u, 2u), 1u + 48);
    EXPECT_EQ(pixelsEqualTo(target, kWhite).size(), 10u);

    Bitmap regionTarget(4, 4, false, kWhite);
    regionTarget.SetOrigin(Point(3, 3));
    regionTarget.BitBltCopyRegionEx(Point(2, 1), source, Region(Rect(-5, -5, 10, 10)));
    EXPECT_EQ(regionTarget.getPixel(2u, 1u), 0u);
    EXPECT_EQ(regionTarget.getPixel(3u, 3u), 1u + 32);
    EXPECT_EQ(pixelsEqualTo(regionTarget, kWhite).size(), 10u);

    // Within one bitmap, overlapping rows move like memmove.
    source.BitBltCopy(Point(0, 1), source, Rect(0, 0, 4, 3));
    EXPECT_EQ(source.getPixel(3u, 3u), 3u + 32);
    EXPECT_EQ(source.getPixel(3u, 1u), 3u);

    uint32_t to[9] = {}, from[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    hx::CopyRectUnchecked(to, from, 3, 3, Rect(1, 1, 3, 2));
    EXPECT_EQ(std::vector<uint32_t>(to, to + 9), (std::vector<uint32_t>{0, 0, 0, 0, 5, 6, 0, 0, 0}));
}

TEST(Bitmap, ByteBufferTransfer)
{
    Bitmap source(3, 3, true);
    paintGradient(source, 0x80);
    hx::mem::MemoryAtomList bytes;
    ASSERT_EQ(source.BitBlt(bytes, Rect(1, 1, 3, 3)), hx::NoError);
    ASSERT_EQ(bytes.length(), 16u);

    Bitmap target(2, 2, true, 0);
    ASSERT_EQ(target.BitBlt(Rect(0, 0, 2, 2), bytes), hx::NoError);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(target.getPixel(1u, 1u), 0x80000000u | (2 + 32));

    EXPECT_EQ(source.BitBlt(bytes, Rect(2, 2, 4, 3)), hx::hx_WrongParameter);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(source.BitBlt(bytes, Rect(2, 2, 2, 3)), hx::NoError);

    hx::mem::MemoryAtomList shortInput = test_support::listOf(std::string(15, 'x'));
    EXPECT_EQ(target.BitBlt(Rect(0, 0, 2, 2), shortInput), hx::sl_DataContentError);
    EXPECT_EQ(shortInput.length(), 15u);
    EXPECT_EQ(target.getPixel(1u, 1u), 0x80000000u | (2 + 32));
    EXPECT_EQ(target.BitBlt(Rect(-1, 0, 1, 1), shortInput), hx::hx_WrongParameter);
}

TEST(Bitmap, PixelTransforms)
{
    struct Case {
        bool alpha, byteOrder;
        uint32_t expected;
    };
    for (const Case& c : {Case{false, false, 0x11223344}, Case{true, false, 0xEE223344}, Case{false, true, 0x44332211},
                          Case{true, true, 0x443322EE}}) {
        Bitmap bitmap(2, 1, true, 0x11223344);
        bitmap.Invert(Rect(1, -4, 9, 9), c.alpha, c.byteOrder);
        EXPECT_EQ(bitmap.getPixel(1u, 0u), c.expected) << c.alpha << c.byteOrder;
        EXPECT_EQ(bitmap.getPixel(0u, 0u), 0x11223344u);
    }

    Bitmap rows(2, 3, false);
    paintGradient(rows);
    rows.FlipY();
    EXPECT_EQ(rows.getPixel(1u, 0u), 1u + 32);
    EXPECT_EQ(rows.getPixel(1u, 1u), 1u + 16);
    EXPECT_EQ(rows.getPixel(1u, 2u), 1u);

    Bitmap colours(3, 3, true, 0x00FF0000);
    colours.pixels()[4] = 0x01FF0000;
    colours.ReplaceColor(Rect(1, 1, 50, 50), 0x00FF0000, 0x0000FF00);
    EXPECT_EQ(pixelsEqualTo(colours, 0x0000FF00), (PixelSet{{2, 1}, {1, 2}, {2, 2}}));
}

TEST(Bitmap, PixelAccess)
{
    Bitmap bitmap(3, 2, false);
    paintGradient(bitmap);
    EXPECT_EQ(bitmap.getPixel(Point(2, 1)), 2u + 16);
    EXPECT_EQ(bitmap.getPixel(Point(-1, 0)), 0u);
    EXPECT_EQ(bitmap.getPixel(3u, 0u), 0u);
    EXPECT_EQ(bitmap.getPixel(0u, 2u), 0u);
    EXPECT_EQ(bitmap.GetPixelFromAddr(bitmap.pixels() + 5), Point(2, 1));
    EXPECT_EQ(bitmap.GetPixelFromAddr(reinterpret_cast<const char*>(bitmap.pixels() + 3) + 1), Point(1, 1));
    EXPECT_EQ(Bitmap().GetPixelFromAddr(bitmap.pixels()), Point());
}

} // namespace
