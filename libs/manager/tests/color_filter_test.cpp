#include "graphic/ColorFilter.h"
#include "graphic/CopyClip.h"
#include "graphic/RGBQUAD.h"
#include "mem/MemoryAtomList.h"
#include "support/ByteBufferText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using hx::ColorFilter;
using hx::Point;
using hx::Rect;
using hx::RGBQUAD;
using hx::mem::MemoryAtomList;
using test_support::contents;
using test_support::listOf;

std::string text(const ColorFilter& filter)
{
    std::ostringstream out;
    out << filter;
    return out.str();
}

std::string bytesOf(const ColorFilter& filter)
{
    MemoryAtomList out;
    filter.serialize(out);
    return contents(out);
}

TEST(ColorFilter, NeutralFilterIsDisabled)
{
    const ColorFilter filter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    EXPECT_FALSE(filter.offsetsActive);
    EXPECT_FALSE(filter.factorsActive);
    EXPECT_EQ(text(filter), "color filter is disabled.");
    EXPECT_EQ(bytesOf(filter), std::string(1, '\0'));
    EXPECT_TRUE(filter.equals(ColorFilter()));
}

TEST(ColorFilter, ByteFormAndText)
{
    const ColorFilter filter(10, 1.0f, 0, 0.5f, 0, 1.0f, 0, 1.0f);
    EXPECT_EQ(bytesOf(filter), std::string("\x03"
                                           "\0\0\0\0\x0a\0\0\0"
                                           "\0\x01\x80\0\0\x01\0\x01",
                                           17));
    EXPECT_EQ(text(filter), "red, offset: 10, scaling: 256; green, offset: 0, scaling: 128; blue, offset: 0, "
                            "scaling: 256; alpha, offset: 0, scaling: 256");
    EXPECT_EQ(text(ColorFilter(0, 1.0f, -3, 1.0f, 0, 1.0f, 0, 1.0f)),
              "red, offset: 0; green, offset: -3; blue, offset: 0; alpha, offset: 0");
    EXPECT_EQ(text(ColorFilter(0, 1.0f, 0, 1.0f, 0, 2.0f, 0, 1.0f)),
              "red, scaling: 256; green, scaling: 256; blue, scaling: 512; alpha, scaling: 256");
    EXPECT_EQ(ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, -4.0f).factors[ColorFilter::Alpha], 0);
    EXPECT_EQ(ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1e9f).factors[ColorFilter::Alpha], 65535);

    for (const ColorFilter& f : {filter, ColorFilter(0, 1.0f, -3, 1.0f, 0, 1.0f, 0, 1.0f),
                                 ColorFilter(0, 1.0f, 0, 1.0f, 0, 2.0f, 0, 1.0f), ColorFilter()}) {
        MemoryAtomList bytes;
        f.serialize(bytes);
        bytes.push_back("tail", 4);
        ColorFilter read(1, 3.0f, 1, 3.0f, 1, 3.0f, 1, 3.0f);
        ASSERT_EQ(read.deserialize(bytes), hx::NoError);
        EXPECT_TRUE(read.equals(f)) << text(f);
        EXPECT_EQ(read.offsets, f.offsets) << "an absent half reads as neutral";
        EXPECT_EQ(read.factors, f.factors);
        EXPECT_EQ(contents(bytes), "tail");
    }
}

TEST(ColorFilter, ReadingOddAndShortForms)
{
    struct Case {
        std::string bytes;
        hx::ErrorID result;
        bool offsets, factors;
        size_t left;
    };
    const Case cases[] = {
        {std::string("\x04\1\0\0\0\0\0\0\0", 9), hx::NoError, true, false, 0},                  // above 1: offsets
        {std::string("\x05\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x01\0\x01", 17), hx::NoError, false, false, 0}, // neutral values
        {std::string("\x02\1\0\0\0\0\0\0", 8), hx::sl_DataContentError, false, false, 8},
        {std::string("\x03\1\0\0\0\0\0\0\0\0\x01", 11), hx::sl_DataContentError, false, false, 11},
        {std::string(), hx::sl_DataContentError, false, false, 0},
    };
    for (const Case& c : cases) {
        MemoryAtomList in = listOf(c.bytes);
        ColorFilter filter;
        EXPECT_EQ(filter.deserialize(in), c.result) << testing::PrintToString(c.bytes);
        EXPECT_EQ(filter.offsetsActive, c.offsets);
        EXPECT_EQ(filter.factorsActive, c.factors);
        EXPECT_EQ(in.length(), c.left);
    }
}

TEST(ColorFilter, Combination)
{
    ColorFilter redUp(200, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    redUp.AssignCombination(ColorFilter(100, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f));
    EXPECT_EQ(redUp.offsets[ColorFilter::Red], 255);
    EXPECT_TRUE(redUp.offsetsActive);

    ColorFilter down(-50, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    down.AssignCombination(ColorFilter(20, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f));
    EXPECT_EQ(down.offsets[ColorFilter::Red], 0);
    EXPECT_FALSE(down.offsetsActive) << "all offsets 0 again";

    ColorFilter half(0, 1.0f, 0, 0.5f, 0, 1.0f, 0, 1.0f);
    half.AssignCombination(ColorFilter(0, 2.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f));
    EXPECT_EQ(half.factors[ColorFilter::Green], 128);
    EXPECT_EQ(half.factors[ColorFilter::Red], 255) << "256 x 512 leaves 16 bits";
    EXPECT_EQ(half.factors[ColorFilter::Blue], 255) << "256 x 256 leaves 16 bits too";
    EXPECT_TRUE(half.factorsActive);

    ColorFilter onlyThis(5, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    onlyThis.AssignCombination(ColorFilter());
    EXPECT_EQ(onlyThis.offsets[ColorFilter::Red], 5);
    EXPECT_TRUE(onlyThis.offsetsActive);
}

TEST(ColorFilter, EqualityComparesActiveHalvesOnly)
{
    ColorFilter a(1, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f), b = a;
    b.factors[ColorFilter::Blue] = 7; // inactive half
    EXPECT_TRUE(a.equals(b));
    b.offsets[ColorFilter::Red] = 2;
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(a.equals(ColorFilter()));
}

TEST(PixelHelpers, Distances)
{
    EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x00100000, 0x001A0000), 100u);
    EXPECT_EQ(RGBQUAD::ArgbSquareDistance(0x00100000, 0x001A0000), 100u);
    // Transparency 128 weighs by 128, transparency 129 by 126.
    EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x80FFFFFF, 0x00000000), 3u * 127 * 127);
    EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x81FFFFFF, 0x00000000), 3u * 125 * 125);
    EXPECT_EQ(RGBQUAD::ArgbSquareDistance(0xFF000000, 0x00000000), 3u * 256 * 256);
    EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x00FFFFFF, 0x00000000), 3u * 255 * 255);
}

TEST(PixelHelpers, InterimFlipAndText)
{
    RGBQUAD out(0xAB000000);
    RGBQUAD::InterimValue(out, RGBQUAD(0x00FF1000), RGBQUAD(0x00000010), 512);
    EXPECT_EQ(out.value, 0xAB7F0808u);
    RGBQUAD::InterimValue(out, RGBQUAD(0x00FF0000), RGBQUAD(0), -1024);
    EXPECT_EQ(out.value, 0xAB010000u) << "-255 kept to 8 bits";

    uint32_t pixels[2] = {0x11223344, 0xAABBCCDD};
    RGBQUAD::FlipBGRAToRGBAArea(pixels, 2);
    EXPECT_EQ(pixels[0], 0x11443322u);
    EXPECT_EQ(pixels[1], 0xAADDCCBBu);
    RGBQUAD::FlipBGRAToRGBAArea(pixels, -1);
    EXPECT_EQ(pixels[0], 0x11443322u);

    std::ostringstream text;
    text << RGBQUAD(0xFF102030);
    EXPECT_EQ(text.str(), "red: 16, green: 32, blue: 48");

    RGBQUAD random(0xFFFFFFFF);
    random.SetRandomColor();
    EXPECT_LT(random.value, 0xFFFFFFu);
}

TEST(CopyClip, Forms)
{
    struct Case {
        Point dstSize, dstPos, srcSize;
        Rect srcRect, expectedSrc, expectedDst;
    };
    const Case cases[] = {
        {Point(100, 100), Point(95, -3), Point(100, 100), Rect(0, 0, 10, 10), Rect(0, 3, 5, 10), Rect(95, 0, 100, 7)},
        {Point(100, 100), Point(10, 10), Point(100, 100), Rect(-5, -5, 5, 5), Rect(0, 0, 5, 5), Rect(15, 15, 20, 20)},
        {Point(10, 10), Point(20, 0), Point(100, 100), Rect(0, 0, 10, 10), Rect(0, 0, 0, 0), Rect(20, 0, 20, 0)},
    };
    for (const Case& c : cases) {
        Rect dst, src;
        hx::graphic::clip(dst, c.dstSize, c.dstPos, src, c.srcSize, c.srcRect);
        EXPECT_EQ(src, c.expectedSrc) << c.srcRect << " to " << c.dstPos;
        EXPECT_EQ(dst, c.expectedDst) << c.srcRect << " to " << c.dstPos;
    }

    // Offsets beyond 32 bits neither wrap nor land anything.
    Rect dst, src;
    hx::graphic::clip(dst, Point(10, 10), Point(2147483647, -2147483647 - 1), src, Point(10, 10),
                      Rect(-2147483647 - 1, 0, 10, 10));
    EXPECT_TRUE(src.isEmpty());
    EXPECT_TRUE(dst.isEmpty());

    hx::graphic::clip(dst, Point(100, 100), Point(95, -3), src, Rect(50, 60, 150, 160), Rect(50, 60, 60, 70));
    EXPECT_EQ(src, Rect(50, 63, 55, 70));
    EXPECT_EQ(dst, Rect(95, 0, 100, 7));
    hx::graphic::clip(dst, Rect(-10, -20, 90, 80), Point(95, -3), src, Rect(50, 60, 150, 160), Rect(50, 60, 60, 70));
    EXPECT_EQ(src, Rect(50, 63, 55, 70));
    EXPECT_EQ(dst, Rect(85, -20, 90, -13));
}

} // namespace
