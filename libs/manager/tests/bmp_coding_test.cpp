#include "graphic/BmpCoding.h"

#include "support/PictureFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

using namespace hx;
using namespace test_support;

namespace {

std::string le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string le16(uint16_t v)
{
    return {char(v), char(v >> 8)};
}

uint32_t le32At(const std::string& bytes, size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A BMP file with a 40-byte information header, written by hand.
std::string bmpFile(int32_t width, int32_t height, uint16_t bits, const std::string& pixels, uint32_t compression = 0,
                    uint32_t offset = 54, const std::string& betweenHeaderAndPixels = "")
{
    return "BM" + le32(54 + pixels.size()) + le32(0) + le32(offset) + le32(40) + le32(width) +
           le32(static_cast<uint32_t>(height)) + le16(1) + le16(bits) + le32(compression) + le32(pixels.size()) +
           le32(0) + le32(0) + le32(0) + le32(0) + betweenHeaderAndPixels + pixels;
}

ErrorID load(const std::string& path, PixelsTarget& target, BmpReadOptions options = {})
{
    return loadBmp(path, target, options);
}

} // namespace

TEST(BmpCodingTest, WrittenFilesHaveTheDocumentedHeader)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
    ASSERT_EQ(saveBmp(folder / "rgb.bmp", sourceOf(pixels, 4, 1)), NoError);
    ASSERT_EQ(saveBmp(folder / "alpha.bmp", sourceOf(pixels, 4, 1, true)), NoError);
    const std::string rgb = readFile(folder / "rgb.bmp");
    const std::string alpha = readFile(folder / "alpha.bmp");
    ASSERT_EQ(rgb.size(), 66u);
    EXPECT_EQ(rgb.substr(0, 2), "BM");
    EXPECT_EQ(le32At(rgb, 2), 66u);
    EXPECT_EQ(le32At(rgb, 10), 54u);
    EXPECT_EQ(le32At(rgb, 22), 0xFFFFFFFFu); // height -1: rows top-down
    EXPECT_EQ(le32At(rgb, 34), 12u);
    EXPECT_EQ(rgb.substr(54, 3), "\x04\x03\x02");
    ASSERT_EQ(alpha.size(), 70u);
    EXPECT_EQ(le32At(alpha, 2), 70u);
    EXPECT_EQ(le32At(alpha, 34), 16u);
    EXPECT_EQ(alpha.substr(54, 4), "\x04\x03\x02\x01");

    ASSERT_EQ(saveBmp(folder / "three.bmp", sourceOf(pixels, 3, 1)), NoError);
    const std::string three = readFile(folder / "three.bmp");
    EXPECT_EQ(three.size(), 54u + 12u);
    EXPECT_EQ(three.substr(54 + 9), std::string(3, '\0'));
    PixelsTarget target;
    ASSERT_EQ(load(folder / "three.bmp", target), NoError);
    EXPECT_EQ(target.pixels, (std::vector<uint32_t>{0x00020304, 0x00060708, 0x000A0B0C}));

    ASSERT_EQ(saveBmp(folder / "empty.bmp", sourceOf(pixels, 0, 0)), NoError);
    EXPECT_EQ(readFile(folder / "empty.bmp").size(), 54u);
}

TEST(BmpCodingTest, RowsStoredBottomUpLoadTopRowFirst)
{
    TempFolder folder;
    // 3 x 2 at 24 bits: rows of 9 bytes and 3 filling bytes.
    const std::string top = std::string("\1\0\0\2\0\0\3\0\0", 9) + std::string(3, '\0');
    const std::string bottom = std::string("\4\0\0\5\0\0\6\0\0", 9) + std::string(3, '\0');
    writeFile(folder / "down.bmp", bmpFile(3, -2, 24, top + bottom));
    writeFile(folder / "up.bmp", bmpFile(3, 2, 24, bottom + top));
    PixelsTarget down;
    PixelsTarget up;
    ASSERT_EQ(load(folder / "down.bmp", down), NoError);
    ASSERT_EQ(load(folder / "up.bmp", up), NoError);
    EXPECT_EQ(down.pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(up.pixels, down.pixels);
}

TEST(BmpCodingTest, ThirtyTwoBitFilesKeepOrInvertTheFourthByte)
{
    TempFolder folder;
    writeFile(folder / "a.bmp", bmpFile(2, -1, 32, le32(0x00112233) + le32(0x80445566)));
    PixelsTarget kept;
    PixelsTarget inverted;
    ASSERT_EQ(load(folder / "a.bmp", kept), NoError);
    ASSERT_EQ(load(folder / "a.bmp", inverted, {1, 1, true}), NoError);
    EXPECT_EQ(kept.pixels, (std::vector<uint32_t>{0x00112233, 0x80445566}));
    EXPECT_EQ(inverted.pixels, (std::vector<uint32_t>{0xFF112233, 0x7F445566}));

    // Bit fields that describe our own layout read like no compression.
    const std::string masks = le32(0x00FF0000) + le32(0x0000FF00) + le32(0x000000FF);
    writeFile(folder / "fields.bmp", bmpFile(2, -1, 32, le32(0x00112233) + le32(0x80445566), 3, 66, masks));
    PixelsTarget fields;
    ASSERT_EQ(load(folder / "fields.bmp", fields), NoError);
    EXPECT_EQ(fields.pixels, kept.pixels);
}

TEST(BmpCodingTest, RoundingToMultiplesAddsBlackColumnsAndRows)
{
    TempFolder folder;
    writeFile(folder / "a.bmp", bmpFile(1, -1, 32, le32(0x00ABCDEF)));
    PixelsTarget target;
    ASSERT_EQ(load(folder / "a.bmp", target, {4, 2, false}), NoError);
    EXPECT_EQ(target.width, 4u);
    EXPECT_EQ(target.height, 2u);
    EXPECT_EQ(target.pixels, (std::vector<uint32_t>{0x00ABCDEF, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BmpCodingTest, RefusedFiles)
{
    TempFolder folder;
    const std::string row = std::string(6, '\x7F') + std::string(2, '\0');
    const std::string valid = bmpFile(2, 1, 24, row);
    std::string notBmp = valid;
    notBmp[0] = 'G';
    const std::string otherMasks = le32(0x000000FF) + le32(0x0000FF00) + le32(0x00FF0000);

    const RefusedFile cases[] = {
        {"empty file", "", hx_CouldNotReadFile},
        {"shorter than the headers", valid.substr(0, 40), hx_CouldNotReadFile},
        {"no BMP signature", notBmp, hx_CouldNotReadFile},
        {"pixels cut short", valid.substr(0, valid.size() - 1), hx_CouldNotReadFile},
        {"pixel offset beyond the file", bmpFile(2, 1, 24, row, 0, 5000), hx_CouldNotReadFile},
        {"pixel offset inside the header", bmpFile(2, 1, 24, row, 0, 20), hx_CouldNotReadFile},
        {"zero width", bmpFile(0, 1, 24, ""), hx_CouldNotReadFile},
        {"negative width", bmpFile(-2, 1, 24, row), hx_CouldNotReadFile},
        {"zero height", bmpFile(2, 0, 24, ""), hx_CouldNotReadFile},
        {"huge size", bmpFile(1 << 20, 1 << 20, 24, row), hx_CouldNotReadFile},
        {"8 bits per pixel", bmpFile(2, 1, 8, std::string(4, '\0')), hx_NotSupportedFormat},
        {"16 bits per pixel", bmpFile(2, 1, 16, std::string(4, '\0')), hx_NotSupportedFormat},
        {"run-length compression", bmpFile(2, 1, 24, row, 1), hx_NotSupportedFormat},
        {"bit fields of another layout", bmpFile(1, 1, 32, le32(1), 3, 66, otherMasks), hx_NotSupportedFormat},
        {"bit fields at 24 bits", bmpFile(2, 1, 24, row, 3), hx_NotSupportedFormat},
    };
    for (const RefusedFile& c : cases) {
        writeFile(folder / "case.bmp", c.file);
        PixelsTarget target;
        EXPECT_EQ(load(folder / "case.bmp", target), c.expected) << c.name;
    }
    PixelsTarget target;
    EXPECT_EQ(load(folder / "missing.bmp", target), hx_CouldNotOpenFile);
    EXPECT_EQ(saveBmp(folder / "no/such/folder.bmp", sourceOf({0}, 1, 1)), hx_CouldNotWriteFile);
}

TEST(BmpCodingTest, FilesPassBothWaysBetweenThisCoderAndQt)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = screenLikePixels(37, 23);
    ASSERT_TRUE(imageOf(pixels, 37, 23).save(QString::fromStdString(folder / "qt.bmp")));
    PixelsTarget target;
    ASSERT_EQ(load(folder / "qt.bmp", target), NoError);
    EXPECT_EQ(target.pixels, pixels);

    ASSERT_EQ(saveBmp(folder / "ours.bmp", sourceOf(pixels, 37, 23)), NoError);
    const QImage image(QString::fromStdString(folder / "ours.bmp"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixelsOf(image), pixels);
}
