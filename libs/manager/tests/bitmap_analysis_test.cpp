#include "graphic/Bitmap.h"
#include "graphic/BitmapScaling.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::Region;

uint32_t colourOf(uint64_t mainColor) { return static_cast<uint32_t>(mainColor >> 32); }
uint32_t countOf(uint64_t mainColor) { return static_cast<uint32_t>(mainColor); }

TEST(BitmapAnalysis, MainColourSamplesEveryFourthPixelAtMost)
{
    Bitmap bitmap(10, 10, true, 0xFF123456);
    const uint64_t main = bitmap.GetMainColor(Region(Rect(0, 0, 10, 10)));
    EXPECT_EQ(colourOf(main), 0x00123456u);
    EXPECT_EQ(countOf(main), 25u);

    // 64 x 64 pixels: one sample in 16; the sequence runs across both rectangles.
    Bitmap large(64, 64, false, 0x000000AA);
    large.FillRect(Rect(0, 32, 64, 64), 0x000000BB);
    const uint64_t split = large.GetMainColor(Region(Rect(0, 0, 64, 64)));
    EXPECT_EQ(countOf(split), 128u);
    EXPECT_EQ(colourOf(split), 0x000000AAu) << "a tie goes to the smaller colour";

    EXPECT_EQ(bitmap.GetMainColor(Region()), 0u);
    EXPECT_EQ(bitmap.GetMainColor(Region(Rect(20, 20, 30, 30))), 0u);
}

TEST(BitmapAnalysis, MainColourStaysInsideTheBitmap)
{
    Bitmap bitmap(8, 8, false, 0x00000011);
    bitmap.FillRect(Rect(4, 0, 8, 8), 0x00000022);
    bitmap.SetClipping(Region());
    bitmap.SetOrigin(Point(4, 0));
    // Without a clip the sampled area is the whole bitmap moved by the origin, cut to the bitmap.
    const uint64_t main = bitmap.GetMainColor(Region(Rect(-100, -100, 100, 100)));
    EXPECT_EQ(colourOf(main), 0x00000022u);
    EXPECT_EQ(countOf(main), 8u);
}

TEST(BitmapAnalysis, Equality)
{
    Bitmap a(2, 2, true, 0x00102030), b(2, 2, true, 0x00102030);
    Point first(-1, -1);
    uint32_t count = 99;
    EXPECT_TRUE(a.Equal(b, first, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, Point(-1, -1));

    b.pixels()[3] = 0x01102030;
    EXPECT_FALSE(a.Equal(b, first, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, Point(1, 1));

    b.pixels()[2] = 0;
    EXPECT_FALSE(a.Equal(b, first, nullptr));
    EXPECT_EQ(first, Point(0, 1));

    Bitmap other(2, 3, true, 0x00102030);
    count = 99;
    EXPECT_FALSE(a.Equal(other, first, &count));
    EXPECT_EQ(count, 99u);
}

TEST(BitmapAnalysis, SignalToNoise)
{
    Bitmap a(4, 4, false, 0x00405060), b(4, 4, false, 0x00405060);
    EXPECT_EQ(a.ComputePSNR(b), 0.0f);
    Bitmap redder(4, 4, false, 0x00415060);
    EXPECT_NEAR(a.ComputePSNR(redder), 10 * std::log10(65025.0), 1e-4);
    // Red off by 1 (48.13 dB) and blue off by 16 (24.05 dB).
    Bitmap two(4, 4, false, 0x00415070);
    EXPECT_NEAR(a.ComputePSNR(two), (10 * std::log10(65025.0) + 10 * std::log10(65025.0 / 256)) / 2, 1e-4);
    EXPECT_EQ(Bitmap(0, 0, false).ComputePSNR(Bitmap(0, 0, false)), 0.0f);
    EXPECT_EQ(a.ComputePSNR(Bitmap(2, 2, false, 0)), 0.0f);
}

TEST(BitmapAnalysis, DeltaBoundingRect)
{
    Bitmap a(8, 6, true, 0), b(8, 6, true, 0);
    EXPECT_EQ(a.GetDeltaBoundingRect(b), Rect(8, 6, 0, 0));
    b.pixels()[5 * 8 + 5] = 1;
    EXPECT_EQ(a.GetDeltaBoundingRect(b), Rect(5, 5, 5, 5));
    b.pixels()[1 * 8 + 7] = 0x01000000;
    EXPECT_EQ(a.GetDeltaBoundingRect(b), Rect(5, 1, 7, 5));
    // Different sizes compare their common part.
    Bitmap small(3, 3, true, 0);
    EXPECT_EQ(b.GetDeltaBoundingRect(small), Rect(3, 3, 0, 0));
}

TEST(BitmapAnalysis, DeltaCopy)
{
    Bitmap target(4, 4, true, 0x7F102030);
    Bitmap source(4, 4, true, 0x00102030);
    source.pixels()[5] = 0x00FFFFFF;
    target.CopyDelta(Point(-1, 2), Rect(0, 0, 4, 4), source);
    EXPECT_EQ(target.getPixel(0u, 3u), 0x00FFFFFFu) << "source (1, 1) differs";
    EXPECT_EQ(target.getPixel(0u, 2u), 0xFF000000u);
    EXPECT_EQ(target.getPixel(2u, 3u), 0xFF000000u);
    EXPECT_EQ(target.getPixel(3u, 3u), 0x7F102030u) << "source column 4 does not exist";
    EXPECT_EQ(target.getPixel(0u, 1u), 0x7F102030u);
}

TEST(BitmapAnalysis, TransparencyFromTwoRenderings)
{
    struct Case {
        uint32_t onWhite, onBlack, expected;
    };
    // The last case keeps only the low 8 bits of 48 * 255 / 32 in blue.
    for (const Case& c : {Case{0x00FFFFFF, 0x00000000, 0xFF000000}, Case{0x00646464, 0x00646464, 0x00646464},
                          Case{0x7AFFFFFF, 0x12404040, 0xBFFFFFFF}, Case{0x00FFFFFF, 0x00102030, 0xDF7FFF7E}}) {
        Bitmap picture(3, 3, true, c.onWhite);
        Bitmap black(2, 2, true, c.onBlack);
        picture.ExtractAlpha(Point(1, 1), black, Region(Rect(0, 0, 5, 5)));
        EXPECT_EQ(picture.getPixel(2u, 2u), c.expected) << std::hex << c.onWhite << " " << c.onBlack;
        EXPECT_EQ(picture.getPixel(0u, 0u), c.onWhite) << "outside the black rendering nothing changes";
    }
}

TEST(BitmapAnalysis, ColourKeying)
{
    Bitmap bitmap(4, 1, false);
    const uint32_t pixels[] = {0x00000000, 0x01000000, 0x00000080, 0x00808080};
    std::copy(pixels, pixels + 4, bitmap.pixels());
    bitmap.AddAlphaChannel(Region(Rect(0, 0, 4, 1)), 0, 0);
    EXPECT_TRUE(bitmap.hasAlpha());
    EXPECT_EQ(bitmap.getPixel(0u, 0u), 0xFF000000u);
    EXPECT_EQ(bitmap.getPixel(1u, 0u), 0x01000000u);
    EXPECT_EQ(bitmap.getPixel(2u, 0u), 0x00000080u);

    bitmap.AddAlphaChannel(Region(Rect(0, 0, 4, 1)), 0x00000000, 0x00FFFFFF);
    EXPECT_EQ(bitmap.getPixel(2u, 0u), 0x7F000000u) << "e = 128";
    EXPECT_EQ(bitmap.getPixel(3u, 0u), 0xFF000000u) << "e = 384 > 255";

    // The area is moved by the origin plus its box's corner, and cut to the bitmap.
    Bitmap moved(4, 4, false, 0);
    moved.SetClipping(Region());
    moved.AddAlphaChannel(Region(Rect(1, 1, 100, 100)), 0, 0);
    EXPECT_EQ(moved.getPixel(1u, 1u), 0u);
    EXPECT_EQ(moved.getPixel(2u, 2u), 0xFF000000u);
    EXPECT_EQ(moved.getPixel(3u, 3u), 0xFF000000u);
}

TEST(BitmapAnalysis, Resizing)
{
    SmartPtr<Bitmap> old(new Bitmap(100, 50, false, 0x00ABCDEF));
    const SmartPtr<Bitmap> grown = hx::graphic::union_resize(old, Point(120, 10), 16);
    ASSERT_NE(grown, old);
    EXPECT_EQ(grown->size(), Point(136, 66));
    EXPECT_FALSE(grown->hasAlpha());
    EXPECT_EQ(grown->getPixel(99u, 49u), 0x00ABCDEFu);
    EXPECT_EQ(hx::graphic::union_resize(old, Point(99, 49), 16), old);

    const SmartPtr<Bitmap> none;
    const SmartPtr<Bitmap> first = hx::graphic::union_resize(none, Point(0, 0), 8);
    EXPECT_EQ(first->size(), Point(8, 8));
    EXPECT_TRUE(first->hasAlpha());

    struct Case {
        Point size;
        unsigned margin;
        Point expected;
    };
    for (const Case& c : {Case{Point(100, 20), 10, Point(110, 30)}, Case{Point(50, 20), 10, Point(50, 20)},
                          Case{Point(90, 45), 10, Point(100, 50)}, Case{Point(90, 30), 10, Point(90, 30)}}) {
        const SmartPtr<Bitmap> result = hx::graphic::lazy_resize(old, c.size, c.margin);
        EXPECT_EQ(result->size(), c.expected) << c.size;
        EXPECT_EQ(result == old, c.expected == old->size());
    }
}

TEST(BitmapAnalysis, ScaledCopy)
{
    Bitmap source(2, 2, true);
    const uint32_t pixels[] = {0xFF000001, 0x00000002, 0x00000003, 0x00000004};
    std::copy(pixels, pixels + 4, source.pixels());

    Bitmap doubled(4, 4, true, 0x00EEEEEE);
    hx::ScaleBitBlt(source, doubled, Rect(0, 0, 2, 2), Rect(0, 0, 4, 4));
    EXPECT_EQ(doubled.getPixel(1u, 1u), 1u) << "fourth byte cleared";
    EXPECT_EQ(doubled.getPixel(2u, 1u), 2u);
    EXPECT_EQ(doubled.getPixel(3u, 3u), 4u);

    // Source positions beyond the source, and destination pixels beyond `dst`, are skipped.
    Bitmap partial(4, 4, true, 0x00EEEEEE);
    hx::ScaleBitBlt(source, partial, Rect(-2, 0, 2, 2), Rect(-2, 0, 6, 4));
    EXPECT_EQ(partial.getPixel(1u, 0u), 0x00EEEEEEu) << "source column -0.5";
    EXPECT_EQ(partial.getPixel(2u, 0u), 1u);
    EXPECT_EQ(partial.getPixel(3u, 3u), 3u);

    Bitmap untouched(4, 4, true, 0x00EEEEEE);
    hx::ScaleBitBlt(source, untouched, Rect(0, 0, 2, 2), Rect(0, 0, 0, 4));
    hx::ScaleBitBlt(source, untouched, Rect(0, 0, 2, 2), Rect(-2000000000, 0, -1999999990, 4));
    EXPECT_EQ(untouched.getPixel(0u, 0u), 0x00EEEEEEu);

    // A destination rectangle from -2^31 to 2^31: walking to column and row 0 adds 2^-31 per
    // step until the position stops growing at 2^-7, so the visible part shows source (0, 0).
    // That walk ends early instead of taking 2^31 steps per axis.
    Bitmap far(4, 4, true, 0x00EEEEEE);
    hx::ScaleBitBlt(source, far, Rect(0, 0, 2, 2), Rect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647));
    EXPECT_EQ(far.getPixel(0u, 0u), 1u);
    EXPECT_EQ(far.getPixel(3u, 3u), 1u);
}

} // namespace
