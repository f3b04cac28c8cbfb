/*
 * Checks saveJpeg and loadJpeg against libjpeg's command-line tools cjpeg and djpeg, which serve
 * as the reference. Synthetic pixels, packed as 0x00RRGGBB, are written as JPEG by saveJpeg or
 * cjpeg, read by loadJpeg and compared with what djpeg decodes from the same file; the helpers
 * convert between packed pixels and the PNM files the tools use. The last two tests cover error
 * codes for damaged, unsupported or missing input and for failed writes. Each test works in its
 * own TempFolder, so they share no files.
 */
#include "graphic/JpegCoding.h"

#include "support/PictureFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace hx;
using namespace test_support;

namespace {

// A picture that JPEG codes well: smooth gradients and one hard edge.
std::vector<uint32_t> photoLikePixels(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Stays below 255, so it fits its 8 bits: for width 67 the last column gives 66 * 255
            // / 67 = 251.
            const uint32_t red = x * 255 / width;
            const uint32_t green = y * 255 / height;
            const uint32_t blue = x < width / 2 ? 40 : 200;
            pixels[size_t(y) * width + x] = red << 16 | green << 8 | blue;
        }
    return pixels;
}

// The pixels of a binary PPM (P6) or PGM (P5) file.
std::vector<uint32_t> pnmPixels(const std::string& file)
{
    std::istringstream in(file);
    std::string magic;
    size_t width = 0;
    size_t height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Skips exactly the one whitespace byte that ends the header; skipping more could swallow
    // samples that happen to look like whitespace.
    in.get();
    const size_t samples = magic == "P6" ? 3 : 1;
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < width * height; ++i) {
        unsigned char s[3] = {};
        in.read(reinterpret_cast<char*>(s), static_cast<std::streamsize>(samples));
        // A grey sample is copied into all three channels: 0x80 becomes 0x808080.
        pixels.push_back(samples == 3 ? uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]
                                      : uint32_t(s[0]) * 0x010101u);
    }
    return pixels;
}

std::string ppmFile(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)
{
    std::string file = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint32_t p : pixels)
        file += std::string{char(p >> 16), char(p >> 8), char(p)};
    return file;
}

// Peak signal-to-noise ratio in dB over the three colour channels; b needs at least as many pixels
// as a.
double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
            sum += d * d;
        }
    const double mse = sum / (3.0 * a.size());
    // Identical pictures would divide by zero, so they get a fixed high value. A mean squared
    // error of 65.025 gives 10 * log10(1000) = 30 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A four-component (CMYK) JPEG, written with the library directly.
void writeCmykJpeg(const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Picks the defaults from in_color_space, so that field must be set first.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One row of 8 pixels with 4 samples each, written again for all 8 lines; jpeg_write_scanlines
    // advances next_scanline, which ends the loop.
    std::vector<JSAMPLE> row(8 * 4, 100);
    JSAMPROW rows[] = {row.data()};
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

} // namespace

TEST(JpegCodingTest, WrittenFilesDecodeWithTheLibraryToolAndLoadBack)
{
    TempFolder folder;
    // Neither side is a multiple of 8, so the blocks at the right and bottom edges are only partly
    // filled.
    const std::vector<uint32_t> pixels = photoLikePixels(67, 45);
    ASSERT_EQ(saveJpeg(folder / "ours.jpg", sourceOf(pixels, 67, 45)), NoError);
    ASSERT_TRUE(runs("djpeg -pnm -outfile " + folder / "ours.ppm" + " " + folder / "ours.jpg"));

    PixelsTarget target;
    ASSERT_EQ(loadJpeg(folder / "ours.jpg", target), NoError);
    EXPECT_EQ(target.width, 67u);
    EXPECT_EQ(target.height, 45u);
    // Decoding must match djpeg exactly; only the comparison with the source pixels allows for
    // JPEG's loss.
    EXPECT_EQ(target.pixels, pnmPixels(readFile(folder / "ours.ppm")));
    EXPECT_GT(psnr(target.pixels, pixels), 30.0);
}

TEST(JpegCodingTest, WritingUsesTheLibraryDefaultsLikeItsTool)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = screenLikePixels(50, 34);
    writeFile(folder / "in.ppm", ppmFile(pixels, 50, 34));
    ASSERT_TRUE(runs("cjpeg -outfile " + folder / "tool.jpg" + " " + folder / "in.ppm"));
    ASSERT_EQ(saveJpeg(folder / "ours.jpg", sourceOf(pixels, 50, 34)), NoError);
    // Compares whole files, so a different quality, subsampling or an additional marker fails here
    // too.
    EXPECT_EQ(readFile(folder / "ours.jpg"), readFile(folder / "tool.jpg"));
}

TEST(JpegCodingTest, FilesOfTheLibraryToolLoadAsItDecodesThem)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = photoLikePixels(40, 24);
    writeFile(folder / "in.ppm", ppmFile(pixels, 40, 24));
    // The last option yields a one-component file, for which djpeg writes a P5 file and pnmPixels
    // takes its grey branch.
    for (const std::string options : {"", "-progressive -restart 1", "-grayscale"}) {
        ASSERT_TRUE(runs("cjpeg " + options + " -outfile " + folder / "tool.jpg" + " " + folder / "in.ppm"));
        ASSERT_TRUE(runs("djpeg -pnm -outfile " + folder / "tool.pnm" + " " + folder / "tool.jpg"));
        PixelsTarget target;
        ASSERT_EQ(loadJpeg(folder / "tool.jpg", target), NoError) << options;
        EXPECT_EQ(target.pixels, pnmPixels(readFile(folder / "tool.pnm"))) << options;
    }
}

TEST(JpegCodingTest, RefusedFiles)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = photoLikePixels(64, 64);
    ASSERT_EQ(saveJpeg(folder / "valid.jpg", sourceOf(pixels, 64, 64)), NoError);
    const std::string valid = readFile(folder / "valid.jpg");
    // The frame header (SOF0) holds the height and width behind its length and precision.
    std::string huge = valid;
    const size_t frame = huge.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Marker (2), length (2) and precision (1) put the height at offset 5, followed by the width.
    // Both become 0xFFDC = 65500, the largest side libjpeg accepts, while the data still covers 64
    // x 64.
    huge.replace(frame + 5, 4, "\xFF\xDC\xFF\xDC");
    writeCmykJpeg(folder / "cmyk.jpg");

    // At a premature end of the data libjpeg by itself only warns and fills in the rest, so the
    // file cut in half shows that loadJpeg turns this into an error.
    const RefusedFile cases[] = {
        {"empty file", "", hx_CouldNotReadFile},
        {"no JPEG at all", "GIF89a and more text", hx_CouldNotReadFile},
        {"only the start marker", "\xFF\xD8", hx_CouldNotReadFile},
        {"cut inside the headers", valid.substr(0, 200), hx_CouldNotReadFile},
        {"cut inside the image data", valid.substr(0, valid.size() / 2), hx_CouldNotReadFile},
        {"garbage behind the start marker", "\xFF\xD8" + std::string(300, '\x55'), hx_CouldNotReadFile},
        {"huge size", huge, hx_CouldNotReadFile},
        {"four components", readFile(folder / "cmyk.jpg"), hx_NotSupportedFormat},
    };
    for (const RefusedFile& c : cases) {
        writeFile(folder / "case.jpg", c.file);
        PixelsTarget target;
        EXPECT_EQ(loadJpeg(folder / "case.jpg", target), c.expected) << c.name;
    }
    PixelsTarget target;
    // A file that cannot be opened has its own code, distinct from unreadable content.
    EXPECT_EQ(loadJpeg(folder / "missing.jpg", target), hx_CouldNotOpenFile);
}

TEST(JpegCodingTest, FailedWritesAreReported)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = photoLikePixels(300, 200);
    EXPECT_EQ(saveJpeg(folder / "no/such/folder.jpg", sourceOf(pixels, 300, 200)), hx_CouldNotWriteFile);
    EXPECT_EQ(saveJpeg(folder / "empty.jpg", sourceOf(pixels, 0, 0)), hx_CouldNotWriteFile);
    // On Linux this device opens normally but refuses written data as if the disk were full, so
    // the error appears only while writing or flushing.
    EXPECT_EQ(saveJpeg("/dev/full", sourceOf(pixels, 300, 200)), hx_CouldNotWriteFile);
}
