/*
 * Encodes pixels to PNG files and decodes them again, checking each direction by means that do not
 * depend on the coder: a small chunk walker, zlib, Qt and the pngcheck program. Pixels go through
 * an encoder into a MemoryAtomList, are taken out as a string to be inspected or altered, and come
 * back through decode() into a PixelsTarget. Malformed files are put together chunk by chunk, and
 * each must give a particular error. The remaining tests fix how chunks compare, print and
 * serialize repeatedly.
 */
#include "graphic/PngBitmap.h"

#include "support/ByteBufferText.h"
#include "support/PictureFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QImage>

#include <sstream>
#include <string>
#include <vector>

using namespace hx;
using namespace test_support;

namespace {

std::string encodeTrueColor(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)
{
    mem::MemoryAtomList out;
    encodeTrueColorPng(sourceOf(pixels, width, height), out);
    return contents(out);
}

// Parses the bytes and then decodes the pixels. Only the result of decodePng is returned, so a
// file that already fails to parse has to be reported by that second step.
ErrorID decode(const std::string& bytes, PixelsTarget& target)
{
    mem::MemoryAtomList list = listOf(bytes);
    PngBitmap png;
    png.deserialize(list);
    return decodePng(png, target);
}

struct ChunkView {
    std::string type;
    std::string data;
};

// The chunks of a file, read with nothing of the coder under test.
std::vector<ChunkView> chunksOf(const std::string& file)
{
    std::vector<ChunkView> chunks;
    // Skips the eight signature bytes without checking them.
    size_t at = 8;
    // A chunk takes at least 12 bytes: four each for length, type and CRC. Fewer bytes than that
    // at the end are ignored, and the CRC is stepped over unchecked.
    while (at + 12 <= file.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        // PNG lengths are big-endian: 00 00 00 0D gives 13. The casts come before the shifts
        // because a plain byte is promoted to signed int, where a shift by 24 can reach the sign
        // bit.
        const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

std::string inflated(const std::string& zlibData)
{
    // Room for 1 MiB. uncompress() takes the capacity in size and leaves the real length there;
    // longer data would not give Z_OK and so would fail the test.
    std::string out(1 << 20, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(zlibData.data()),
                         static_cast<uLong>(zlibData.size())),
              Z_OK);
    out.resize(size);
    return out;
}

} // namespace

TEST(PngCodingTest, OnePixelTrueColourFileRoundTrips)
{
    const std::string file = encodeTrueColor({0x00112233}, 1, 1);
    EXPECT_EQ(file.substr(0, 8), pngSignature());
    const std::vector<ChunkView> chunks = chunksOf(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // Eight bits per sample and colour type 2, which is RGB without alpha.
    EXPECT_EQ(chunks[0].data, pngHeaderData(1, 1, 8, 2));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_EQ(chunks[2].data, "");

    PixelsTarget target;
    ASSERT_EQ(decode(file, target), NoError);
    EXPECT_EQ(target.width, 1u);
    EXPECT_EQ(target.pixels, std::vector<uint32_t>{0x00112233});
}

TEST(PngCodingTest, ImageDataIsOneCompleteZlibStreamOfUnfilteredLines)
{
    const std::string file = encodeTrueColor({0xFF010203, 0x00040506}, 2, 1);
    const std::vector<ChunkView> chunks = chunksOf(file);
    ASSERT_EQ(chunks[1].type, "IDAT");
    // uncompress() insists on the final block and the Adler-32 trailer.
    EXPECT_EQ(inflated(chunks[1].data), std::string("\0\1\2\3\4\5\6", 7));
}

TEST(PngCodingTest, SingleColourPaletteMapsTheTopBits)
{
    // An index holds three bits of red, three of green and two of blue, from the top down. 0xFF
    // therefore expands to E0 E0 C0, and 0x1C, binary 000 111 00, to pure green E0. The low bits
    // come back as zero, so white does not survive the round trip.
    EXPECT_EQ(TrueColorFromSingleColor(0xFF), 0x00E0E0C0u);
    EXPECT_EQ(TrueColorFromSingleColor(0x1C), 0x0000E000u);
    EXPECT_EQ(SingleColorFromTrueColor(0x00FFFFFF), 0xFF);
    EXPECT_EQ(SingleColorFromTrueColor(0xFF00E000), 0x1C);

    std::vector<uint32_t> pixels = {0x00FFFFFF, 0x0012F0A7, 0x7F000000};
    mem::MemoryAtomList out;
    encodePalettePng(sourceOf(pixels, 3, 1), out);
    const std::vector<ChunkView> chunks = chunksOf(contents(out));
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[1].type, "PLTE");
    // All 256 entries of three bytes are written, however few colours the picture uses; entry 0xFF
    // starts at byte 765.
    EXPECT_EQ(chunks[1].data.size(), 768u);
    EXPECT_EQ(chunks[1].data.substr(3 * 0xFF), "\xE0\xE0\xC0");
    // The middle pixel 0x0012F0A7 shows the mapping: red 12 gives 0, green F0 gives 7 and blue A7
    // gives 2, which is binary 000 111 10 or 0x1E. The first byte is the line's filter type again.
    EXPECT_EQ(inflated(chunks[2].data), std::string("\0\xFF\x1E\0", 4));

    // Sends each pixel to its index and back, which is what a decoded palette file must show:
    // 0x0012F0A7 becomes 0x0000E080.
    requantizeToSingleColors(pixels.data(), pixels.size());
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00E0E0C0, 0x0000E080, 0}));
    PixelsTarget target;
    ASSERT_EQ(decode(contents(out), target), NoError);
    EXPECT_EQ(target.pixels, pixels);
}

TEST(PngCodingTest, RefusedFiles)
{
    const std::string rgbHeader = pngHeaderData(2, 2, 8, 2);
    // Two lines of one filter byte and two RGB pixels each: 2 * (1 + 6) = 14 bytes.
    const std::string rgbLines = std::string("\0" "abcdef" "\0" "ghijkl", 14);
    const std::string valid = pngFile(rgbHeader, "", rgbLines);
    std::string badHeaderCrc = valid;
    // The signature takes 8 bytes and the chunk's length and type 8 more, so this turns the width
    // from 2 to 3 while the stored CRC stays as it was.
    badHeaderCrc[8 + 8 + 3] ^= 1; // the low byte of the width
    std::string badDataCrc = valid;
    // The header chunk takes 4 + 4 + 13 + 4 = 25 bytes, and the next chunk's length and type
    // another 8, so this hits the second byte of the image data.
    badDataCrc[8 + 25 + 9] ^= 1; // inside the image data
    // Two entries, so only the indices 0 and 1 exist.
    const std::string palette2 = pngChunk("PLTE", "\1\2\3\4\5\6");

    // The expected errors fall into three groups: hx_NotSupportedFormat for features the decoder
    // does not handle, hx_WrongFormat for missing, misplaced or damaged structure, and
    // hx_CouldNotReadFile where the image data does not yield the pixels the header promises.
    const RefusedFile cases[] = {
        {"sixteen-bit samples", pngFile(pngHeaderData(2, 2, 16, 2), "", rgbLines), hx_NotSupportedFormat},
        {"unknown filter type", pngFile(rgbHeader, "", std::string("\5" "abcdef" "\0" "ghijkl", 14)),
         hx_NotSupportedFormat},
        {"interlaced", pngFile(pngHeaderData(2, 2, 8, 2, 1), "", rgbLines), hx_NotSupportedFormat},
        {"greyscale", pngFile(pngHeaderData(2, 2, 8, 0), "", std::string("\0ab\0cd", 6)), hx_NotSupportedFormat},
        {"palette image without palette", pngFile(pngHeaderData(2, 1, 8, 3), "", std::string("\0\0\1", 3)),
         hx_WrongFormat},
        {"palette index beyond the entries", pngFile(pngHeaderData(2, 1, 8, 3), palette2, std::string("\0\1\2", 3)),
         hx_CouldNotReadFile},
        {"palette length not a multiple of 3",
         pngFile(pngHeaderData(2, 1, 8, 3), pngChunk("PLTE", "\1\2\3\4"), std::string("\0\0\0", 3)), hx_WrongFormat},
        {"fewer lines than the height", pngFile(pngHeaderData(2, 3, 8, 2), "", rgbLines), hx_CouldNotReadFile},
        {"file cut inside the image data", valid.substr(0, valid.size() - 20), hx_CouldNotReadFile},
        {"changed header byte", badHeaderCrc, hx_WrongFormat},
        {"changed image data byte", badDataCrc, hx_CouldNotReadFile},
        {"image data before the header",
         pngSignature() + pngChunk("IDAT", zlibOf(rgbLines)) + pngChunk("IHDR", rgbHeader), hx_WrongFormat},
        {"transparency before the header",
         pngSignature() + pngChunk("tRNS", "\0") + pngChunk("IHDR", rgbHeader) + pngChunk("IDAT", zlibOf(rgbLines)),
         hx_WrongFormat},
        {"no image data", pngSignature() + pngChunk("IHDR", rgbHeader) + pngChunk("IEND", ""), hx_WrongFormat},
        {"shorter than the signature", "\x89PN", hx_WrongFormat},
        {"broken zlib stream", pngSignature() + pngChunk("IHDR", rgbHeader) + pngChunk("IDAT", "not zlib"),
         hx_CouldNotReadFile},
        {"zero width", pngFile(pngHeaderData(0, 2, 8, 2), "", std::string("\0\0", 2)), hx_CouldNotReadFile},
        {"huge size, little data", pngFile(pngHeaderData(100000, 100000, 8, 2), "", rgbLines), hx_CouldNotReadFile},
        {"more data than the size", pngFile(pngHeaderData(2, 1, 8, 2), "", rgbLines), hx_CouldNotReadFile},
    };
    for (const RefusedFile& c : cases) {
        PixelsTarget target;
        EXPECT_EQ(decode(c.file, target), c.expected) << c.name;
    }
    // The file most cases derive from must itself load, otherwise their refusals would prove
    // nothing.
    PixelsTarget target;
    EXPECT_EQ(decode(valid, target), NoError);
}

TEST(PngCodingTest, ImageDataSplitOverSeveralChunksLoadsLikeOne)
{
    const std::vector<uint32_t> pixels = screenLikePixels(40, 30);
    const std::vector<ChunkView> chunks = chunksOf(encodeTrueColor(pixels, 40, 30));
    // The cut at byte 100 follows no boundary in the compressed data, so the decoder has to join
    // the chunks into one stream. The stream must have at least 100 bytes, or substr(100) throws.
    const std::string stream = chunks[1].data;
    const std::string file = pngSignature() + pngChunk("IHDR", chunks[0].data) +
                             pngChunk("IDAT", stream.substr(0, 100)) + pngChunk("IDAT", stream.substr(100)) +
                             pngChunk("IEND", "");
    PixelsTarget target;
    ASSERT_EQ(decode(file, target), NoError);
    EXPECT_EQ(target.pixels, pixels);
}

TEST(PngCodingTest, StreamsEndingAtASyncFlushStillLoad)
{
    // Files written before the stream was finished end at a sync-flush point instead.
    const std::string lines = std::string("\0" "abcdef" "\0" "ghijkl", 14);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 4, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY), Z_OK);
    std::string stream(256, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(lines.data()));
    z.avail_in = static_cast<uInt>(lines.size());
    z.next_out = reinterpret_cast<Bytef*>(stream.data());
    z.avail_out = static_cast<uInt>(stream.size());
    // A sync flush writes out all input given so far and ends on a byte boundary, but adds neither
    // a final block nor the Adler-32 trailer. The decoder must be content once it has all lines.
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    stream.resize(stream.size() - z.avail_out);
    // The result is not checked because zlib reports an error for a stream that is ended before it
    // was finished.
    deflateEnd(&z);

    const std::string file = pngSignature() + pngChunk("IHDR", pngHeaderData(2, 2, 8, 2)) + pngChunk("IDAT", stream);
    PixelsTarget target;
    ASSERT_EQ(decode(file, target), NoError);
    // The last pixel comes from the bytes "jkl", 6A 6B 6C, so the data was read to its very end.
    EXPECT_EQ(target.at(1, 1), 0x006A6B6Cu);
}

TEST(PngCodingTest, ChunkEquality)
{
    mem::MemoryAtomList bytes = listOf(pngChunk("teXt", "one"));
    PngChunk one;
    ASSERT_EQ(one.deserialize(bytes), NoError);
    std::string other = pngChunk("teXt", "two");
    // Length, type and three data bytes come to 11, which is where the CRC starts.
    other.replace(other.size() - 4, 4, pngChunk("teXt", "one").substr(11, 4)); // the CRC of "one"
    bytes = listOf(other);
    PngChunk two;
    EXPECT_EQ(two.deserialize(bytes), dl_ContentMismatch);
    // The mismatch is reported, yet type and stored CRC have been taken over, so the chunks
    // compare equal although their data differ.
    EXPECT_TRUE(one.equals(two)); // type and CRC only

    IDAT fast;
    IDAT strong;
    IDAT different;
    fast.imageData() = listOf("scan lines");
    strong.imageData() = listOf("scan lines");
    different.imageData() = listOf("scan linez");
    mem::MemoryAtomList written;
    // Only this one is serialized, so the comparison below sets a chunk with compressed data
    // against one that was never written.
    fast.serialize(written);
    EXPECT_TRUE(fast.isCompressed());
    EXPECT_TRUE(fast.equals(strong));
    EXPECT_FALSE(fast.equals(different));
    EXPECT_FALSE(fast.equals(one));
}

TEST(PngCodingTest, WritingTwiceGivesTheSameBytes)
{
    PngBitmap png;
    png.mChunks.push_back(SmartPtr<PngChunk>(new IHDR(1, 1, PNG_COLORTYPE_RGB)));
    SmartPtr<IDAT> image(new IDAT);
    image->imageData() = listOf(std::string("\0\1\2\3", 4));
    png.mChunks.push_back(image);
    mem::MemoryAtomList first;
    mem::MemoryAtomList second;
    // The first writing must leave the chunks in a state that writes the same again, although it
    // has already compressed the image data.
    png.serialize(first);
    png.serialize(second);
    EXPECT_EQ(contents(first), contents(second));

    PngBitmap read;
    mem::MemoryAtomList again(first);
    EXPECT_EQ(read.deserialize(again), NoError);
    EXPECT_EQ(read.mChunks.size(), 3u); // with IEND
    // Writing put an IEND into the bytes but not into mChunks, so the source needs one by hand
    // before it can equal the file read back.
    png.mChunks.push_back(SmartPtr<PngChunk>(new IEND));
    EXPECT_TRUE(read.equals(png));
}

TEST(PngCodingTest, HeaderDescribesItself)
{
    IHDR header(640, 480, PNG_COLORTYPE_PALETTE);
    mem::MemoryAtomList out;
    header.serialize(out);
    std::ostringstream text;
    // The 17 shows that printing the CRC in hex leaves the stream decimal; otherwise it would come
    // out as 11.
    text << header << ' ' << 17;
    EXPECT_EQ(text.str(), "chunk: IHDR, len: 13, crc: 0x" + [&] {
        std::ostringstream hex;
        hex << std::hex << header.crc();
        return hex.str();
    }() + ", width: 640, height: 480, depth: 8, colortype: 3, compM: 0, filter: 0, interlace: 0 17");
}

TEST(PngCodingTest, OtherReadersAcceptWrittenFiles)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = screenLikePixels(97, 61);
    const std::string trueColor = folder / "true.png";
    const std::string palette = folder / "palette.png";
    mem::MemoryAtomList bytes;
    encodeTrueColorPng(sourceOf(pixels, 97, 61), bytes);
    ASSERT_EQ(writePictureFile(trueColor, bytes), NoError);
    mem::MemoryAtomList paletteBytes;
    encodePalettePng(sourceOf(pixels, 97, 61), paletteBytes);
    ASSERT_EQ(writePictureFile(palette, paletteBytes), NoError);

    // Needs the pngcheck program on the machine that runs the test.
    EXPECT_TRUE(runs("pngcheck -q " + trueColor));
    EXPECT_TRUE(runs("pngcheck -q " + palette));
    const QImage image(QString::fromStdString(trueColor));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixelsOf(image), pixels);
    // The palette file keeps only the top bits, so it is compared with requantized pixels and not
    // with the originals.
    std::vector<uint32_t> quantized = pixels;
    requantizeToSingleColors(quantized.data(), quantized.size());
    EXPECT_EQ(pixelsOf(QImage(QString::fromStdString(palette))), quantized);
}

TEST(PngCodingTest, FilesOfOtherWritersLoad)
{
    TempFolder folder;
    const std::vector<uint32_t> pixels = screenLikePixels(83, 47);
    // Qt's writer filters the lines (sub, up, average, Paeth as it finds best).
    ASSERT_TRUE(imageOf(pixels, 83, 47).save(QString::fromStdString(folder / "qt.png")));
    // Reducing to an indexed image may change colours, so the expected pixels are taken from the
    // converted image below.
    QImage indexed = imageOf(pixels, 83, 47).convertToFormat(QImage::Format_Indexed8);
    ASSERT_TRUE(indexed.save(QString::fromStdString(folder / "indexed.png")));

    for (const auto& [name, expected] :
         {std::pair<std::string, std::vector<uint32_t>>{"qt.png", pixels}, {"indexed.png", pixelsOf(indexed)}}) {
        mem::MemoryAtomList bytes;
        ASSERT_EQ(readPictureFile(folder / name, bytes), NoError);
        PixelsTarget target;
        ASSERT_EQ(decode(contents(bytes), target), NoError) << name;
        EXPECT_EQ(target.pixels, expected) << name;
    }
}
