#include "graphic/BitmapFiles.h"

#include "graphic/Bitmap.h"

#include "support/PictureFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hx;
using namespace test_support;

namespace {

std::vector<uint32_t> pixelsOf(const Bitmap& bitmap)
{
    return std::vector<uint32_t>(bitmap.pixels(), bitmap.pixels() + size_t(bitmap.width()) * bitmap.height());
}

SmartPtr<Bitmap> bitmapOf(const std::vector<uint32_t>& pixels, int width, int height, bool hasAlpha)
{
    SmartPtr<Bitmap> bitmap(new Bitmap(width, height, hasAlpha));
    std::copy(pixels.begin(), pixels.end(), bitmap->pixels());
    return bitmap;
}

} // namespace

TEST(BitmapFilesTest, TheFileNameEndingChoosesTheCoder)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = screenLikePixels(9, 7);
    const SmartPtr<Bitmap> source = bitmapOf(pixels, 9, 7, false);
    ASSERT_EQ(SaveBMPFile(*source, folder / "a.bmp"), NoError);
    ASSERT_EQ(SaveJPGFile(*source, folder / "a.jpg"), NoError);
    ASSERT_EQ(SaveTrueColorPNGFile(*source, folder / "a.png"), NoError);
    const std::string bmp = readFile(folder / "a.bmp");
    const std::string jpeg = readFile(folder / "a.jpg");

    struct Case {
        std::string name;
        std::string content;
        ErrorID expected;
    };
    const Case cases[] = {
        {"x.Bmp", bmp, NoError},        {"x.BMP", bmp, NoError},
        {"x.bmp", bmp, NoError},        {"x.gif", bmp, NoError}, // unknown endings are read as BMP
        {"noending", bmp, NoError},     {"x.jpeg", jpeg, NoError},
        {"x.JPG", jpeg, NoError},       {"x.bmp", jpeg, hx_CouldNotReadFile},
        {"x.PNG", readFile(folder / "a.png"), NoError}, {"x.png", bmp, hx_WrongFormat},
    };
    for (const Case& c : cases) {
        writeFile(folder / c.name, c.content);
        Bitmap bitmap;
        EXPECT_EQ(LoadFile(bitmap, folder / c.name, 1, 1, false), c.expected) << c.name;
        if (c.expected != NoError)
            continue;
        EXPECT_EQ(bitmap.size(), Point(9, 7)) << c.name;
        EXPECT_TRUE(c.content != bmp || pixelsOf(bitmap) == pixels) << c.name;
    }
}

TEST(BitmapFilesTest, JpegRoundTripKeepsTheSizeAndClearsAlpha)
{
    TempFolder folder;
    const SmartPtr<Bitmap> source = bitmapOf(screenLikePixels(33, 17), 33, 17, true);
    ASSERT_EQ(SaveJPGFile(*source, folder / "a.jpg"), NoError);
    Bitmap loaded(2, 2, true);
    ASSERT_EQ(LoadJPGFile(loaded, folder / "a.jpg"), NoError);
    EXPECT_EQ(loaded.size(), Point(33, 17));
    EXPECT_FALSE(loaded.hasAlpha());
    for (uint32_t pixel : pixelsOf(loaded))
        EXPECT_EQ(pixel >> 24, 0u);
}

TEST(BitmapFilesTest, PngFilesRoundTrip)
{
    TempFolder folder;
    const SmartPtr<Bitmap> one = bitmapOf({0x00112233}, 1, 1, false);
    ASSERT_EQ(SaveTrueColorPNGFile(*one, folder / "one.png"), NoError);
    Bitmap loaded;
    ASSERT_EQ(LoadPNGFile(loaded, folder / "one.png"), NoError);
    EXPECT_EQ(pixelsOf(loaded), std::vector<uint32_t>{0x00112233});

    const SmartPtr<Bitmap> colours = bitmapOf({0x00FFFFFF, 0x0012F0A7}, 2, 1, false);
    ASSERT_EQ(SavePalettePNGFile(*colours, folder / "kept.png", false), NoError);
    EXPECT_EQ(pixelsOf(*colours), (std::vector<uint32_t>{0x00FFFFFF, 0x0012F0A7}));
    ASSERT_EQ(SavePalettePNGFile(*colours, folder / "requantized.png", true), NoError);
    EXPECT_EQ(pixelsOf(*colours), (std::vector<uint32_t>{0x00E0E0C0, 0x0000E080}));
    ASSERT_EQ(LoadPNGFile(loaded, folder / "kept.png"), NoError);
    EXPECT_EQ(pixelsOf(loaded), pixelsOf(*colours));

    EXPECT_EQ(LoadPNGFile(loaded, folder / "missing.png"), hx_CouldNotOpenFile);
    EXPECT_NE(SaveTrueColorPNGFile(*one, folder / "no/such/folder.png"), NoError);
}

TEST(BitmapFilesTest, BmpDepthFollowsTheAlphaFlag)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = {0x80010203, 0x80040506, 0x80070809, 0x800A0B0C};
    ASSERT_EQ(SaveBMPFile(*bitmapOf(pixels, 4, 1, false), folder / "rgb.bmp"), NoError);
    ASSERT_EQ(SaveBMPFile(*bitmapOf(pixels, 4, 1, true), folder / "alpha.bmp"), NoError);
    EXPECT_EQ(readFile(folder / "rgb.bmp").size(), 66u);
    EXPECT_EQ(readFile(folder / "alpha.bmp").size(), 70u);

    Bitmap inverted;
    ASSERT_EQ(LoadBMPFile(inverted, folder / "alpha.bmp", 1, 1, true), NoError);
    EXPECT_EQ(inverted.getPixel(0u, 0u), 0x7F010203u);
}

TEST(BitmapFilesTest, BitmapsMadeFromFiles)
{
    TempFolder folder;
    EXPECT_FALSE(CreateBitmapFromFile(folder / "missing.bmp", 1, 1, false)->hasBuffer());

    ASSERT_EQ(SaveBMPFile(*bitmapOf({0x00102030, 0x00405060, 0x00708090}, 3, 1, false), folder / "image.bmp"), NoError);
    ASSERT_EQ(SaveBMPFile(*bitmapOf({0x00AA0000, 0x00330000}, 2, 1, false), folder / "mask.bmp"), NoError);
    const SmartPtr<Bitmap> masked = CreateBitmapFromFiles(folder / "image.bmp", folder / "mask.bmp", 1, 1, false);
    EXPECT_TRUE(masked->hasAlpha());
    EXPECT_EQ(pixelsOf(*masked), (std::vector<uint32_t>{0xAA102030, 0x33405060, 0x00708090}));
    const SmartPtr<Bitmap> inverted = CreateBitmapFromFiles(folder / "image.bmp", folder / "mask.bmp", 1, 1, true);
    EXPECT_EQ(pixelsOf(*inverted), (std::vector<uint32_t>{0x55102030, 0xCC405060, 0xFF708090}));
    EXPECT_FALSE(CreateBitmapFromFiles("", folder / "mask.bmp", 1, 1, false)->hasBuffer());
}
