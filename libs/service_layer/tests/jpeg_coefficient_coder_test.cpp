// The process's JPEG coefficient coder and the transfer of tiles' coefficients into and out of
// its images: round trips, datastreams shared with a second process and an independent
// decoder, and what the coder does with datastreams that are cut short, damaged or of another
// form.
#include "bitmap_compression/DctMcuTransfer.h"
#include "bitmap_compression/JpegCoder.h"
#include "support/LibraryJpeg.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using service::bmp_processing::LayeredBitmapEx;
using service::bmp_processing::TileGridSize;
namespace dct_mcu = service::bmp_processing::dct_mcu;

namespace {

using Tile = std::array<int16_t, dct_mcu::kTileCoefficients>;
using Tiles = std::vector<Tile>;
using Coder = LayeredBitmapEx::JpegCoder;

// The process's one shared instance, so state left behind by one image meets the next, across
// tests too. That is why several tests decode a good image after a refused one.
Coder& coder()
{
    return LayeredBitmapEx::gSharedCoder;
}

// Quantised coefficients as a q40 picture has them: a DC value per block and a few small
// AC values; all within what baseline Huffman coding can carry.
Tiles randomTiles(int n, unsigned seed)
{
    // A fixed seed makes the tiles repeatable: the parent process rebuilds the child's 512 tiles
    // from seed 11 instead of being sent them.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> dc(-120, 120), ac(-40, 40), chance(0, 9);
    Tiles tiles(n);
    // Index 0 of each run of 64 is the block's DC value, so indexes 0, 64, 128 and so on are drawn
    // from -120 to 120. Of the other indexes about one in ten gets a draw from -40 to 40, and the
    // rest stay 0.
    for (Tile& tile : tiles)
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = int16_t(i % DCTSIZE2 == 0 ? dc(random) : (chance(random) == 0 ? ac(random) : 0));
    return tiles;
}

// Appends an image one MCU high and as many MCUs wide as there are tiles; tile m goes to column m
// of row 0. The callback runs inside writeCoefficients, which supplies the coefficient arrays it
// fills.
hx::ErrorID writeImage(hx::mem::MemoryAtomList& list, const Tiles& tiles, bool withTables = false)
{
    return coder().writeCoefficients(list, {int(tiles.size()), 1}, withTables,
                                     [&](jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info) {
                                         for (size_t m = 0; m < tiles.size(); ++m)
                                             dct_mcu::copyOut(tiles[m].data(), arrays, info, int(m), 0);
                                     });
}

// The tiles of an image of n tiles; none when the coder refuses it.
hx::ErrorID readImage(hx::mem::MemoryAtomList& list, int n, Tiles& tiles)
{
    // Cleared first and resized only in the callback, so a refused image leaves the vector empty
    // and not with tiles of an earlier read.
    tiles.clear();
    return coder().readCoefficients(list, {n, 1}, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
        tiles.resize(n);
        for (int m = 0; m < n; ++m)
            dct_mcu::copyIn(tiles[m].data(), arrays, info, m, 0);
    });
}

std::string textOf(const hx::mem::MemoryAtomList& list)
{
    std::string bytes;
    list.peek(bytes);
    return bytes;
}

hx::mem::MemoryAtomList listOfText(const std::string& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

std::string imageBytes(const Tiles& tiles, bool withTables = false)
{
    hx::mem::MemoryAtomList list;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
    // functions returning void. After a failure the text of whatever the list holds is still
    // returned.
    EXPECT_EQ(writeImage(list, tiles, withTables), hx::NoError);
    return textOf(list);
}

TEST(JpegCoefficientCoder, ImagesOfOneToFiveHundredTwelveTilesCarryEveryTileInItsOwnMcu)
{
    // One tile, a handful and a wide row: 512 tiles make an image 8192 pixels wide.
    for (const int n : {1, 6, 512}) {
        SCOPED_TRACE(n);
        const Tiles sent = randomTiles(n, unsigned(n));
        hx::mem::MemoryAtomList list;
        ASSERT_EQ(writeImage(list, sent), hx::NoError);
        JDIMENSION width = 0, height = 0;
        // Sized beforehand because this callback, unlike the one in readImage, does not resize.
        // The test calls the coder directly to get at the frame's width and height, which the
        // callback receives in `info`.
        Tiles received(n);
        ASSERT_EQ(coder().readCoefficients(list, {n, 1},
                                           [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
                                               width = info.image_width;
                                               height = info.image_height;
                                               for (int m = 0; m < n; ++m)
                                                   dct_mcu::copyIn(received[m].data(), arrays, info, m, 0);
                                           }),
                  hx::NoError);
        // With luminance sampled 2 × 2 an MCU covers 16 × 16 pixels, so 6 tiles give an image of
        // 96 × 16.
        EXPECT_EQ(width, JDIMENSION(16 * n));
        EXPECT_EQ(height, 16u);
        EXPECT_EQ(received, sent) << "MCU 5 and every other come back to the same tile";
        // Reading takes the image's bytes out of the list up to and including its end marker; a
        // leftover byte would be taken for the start of a following image.
        EXPECT_TRUE(list.empty());
    }
}

TEST(JpegCoefficientCoder, TwoImagesInOneListAreReadOneAfterTheOtherEachTakingItsOwnBytes)
{
    // The first image spans several of the list's blocks, so the second begins inside one.
    const Tiles first = randomTiles(512, 1), second = randomTiles(3, 2);
    hx::mem::MemoryAtomList list;
    ASSERT_EQ(writeImage(list, first), hx::NoError);
    // Taken between the two writes, as the second image is appended to the same list and its own
    // length is only known as the difference.
    const uint32_t firstLength = list.length();
    ASSERT_EQ(writeImage(list, second), hx::NoError);
    const uint32_t secondLength = list.length() - firstLength;
    // Guards the premise of the test: if the first image fitted into one block, the reads below
    // would no longer cross from block to block.
    ASSERT_GT(firstLength, hx::mem::kBlockPayload);

    Tiles tiles;
    ASSERT_EQ(readImage(list, 512, tiles), hx::NoError);
    EXPECT_EQ(tiles, first);
    // The reader may have looked ahead into the block where the second image begins, yet it must
    // take out only the first image's bytes. One byte too many or too few would spoil the second
    // read.
    EXPECT_EQ(list.length(), secondLength);
    ASSERT_EQ(readImage(list, 3, tiles), hx::NoError);
    EXPECT_EQ(tiles, second);
    EXPECT_TRUE(list.empty());
}

TEST(JpegCoefficientCoder, ACommentLongerThanSeveralOfTheListsBlocksIsSkippedAndTheImageReadsWhole)
{
    const Tiles sent = randomTiles(3, 6);
    const std::string image = imageBytes(sent);
    // A comment right behind the start of the image, longer than three of the list's blocks.
    const int length = 3 * int(hx::mem::kBlockPayload) + 100;
    std::string comment("\xff\xfe", 2);
    // The length is stored high byte first and counts its own two bytes but not the marker. That
    // is why `length - 2` filler bytes follow: a length of 6100 would be written as 0x17 0xd4 with
    // 6098 bytes behind it. It has to stay below 65536 to fit the field.
    comment += char(length >> 8);
    comment += char(length);
    comment += std::string(size_t(length - 2), 'c');
    // The first two bytes are the start marker, which has to stay in front; the comment goes
    // between it and the rest of the image.
    hx::mem::MemoryAtomList list = listOfText(image.substr(0, 2) + comment + image.substr(2));
    Tiles back;
    ASSERT_EQ(readImage(list, 3, back), hx::NoError);
    EXPECT_EQ(back, sent);
    EXPECT_TRUE(list.empty());
}

TEST(JpegCoefficientCoder, AListEndingInsideADatastreamIsRefusedUnfinishedAndTheNextImageStillDecodes)
{
    const Tiles tiles = randomTiles(40, 3);
    const std::string whole = imageBytes(tiles);
    // The cuts fall inside the start marker, right behind it, at byte 30, in the middle of the
    // image, and one byte before its end, where just the second half of the end marker is lacking.
    for (const size_t cut : {size_t(1), size_t(2), size_t(30), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        hx::mem::MemoryAtomList list = listOfText(whole.substr(0, cut));
        bool taken = false;
        EXPECT_EQ(coder().readCoefficients(list, {40, 1}, [&](jvirt_barray_ptr const*, const jpeg_decompress_struct&) {
            taken = true;
        }),
                  hx::dl_JPEG_Error);
        EXPECT_FALSE(taken) << "no tile sees coefficients that were not read";
        // A refused read leaves the list as it was, so the caller still has all the bytes it had
        // before the call.
        EXPECT_EQ(list.length(), cut) << "the decompression was not finished";
    }
    // The same coder has now given up five times in mid-image; a whole image must still decode to
    // the exact tiles.
    hx::mem::MemoryAtomList list = listOfText(whole);
    Tiles back;
    ASSERT_EQ(readImage(list, 40, back), hx::NoError);
    EXPECT_EQ(back, tiles);
}

// A complete JPEG of flat grey made by the library directly, not by the coder.
std::string foreignJpeg(const test_support::LibraryJpegForm& form)
{
    // One byte per sample, each with the value 100. Converting the width first makes the whole
    // product a size_t.
    const std::vector<unsigned char> pixels(size_t(form.width) * form.height * form.components, 100);
    return test_support::libraryJpeg(form, pixels.data());
}

TEST(JpegCoefficientCoder, ImagesOfAnotherFormAreRefusedBeforeAnyTileSeesThemAndLeaveNoTrace)
{
    const std::string shortImage = imageBytes(randomTiles(2, 4));
    std::string garbage = imageBytes(randomTiles(3, 4));
    // In scan data 0xff introduces a marker unless a zero byte follows it, so putting it at every
    // seventh position breaks up the entropy-coded data. The loop stops before the last two bytes
    // to keep the end marker.
    for (size_t i = 200; i < garbage.size() - 2; i += 7)
        garbage[i] = char(0xff);
    // The reads below announce three tiles, that is 48 × 16 pixels. The foreign images of that
    // size therefore differ from an acceptable one in the property named. A readable header of the
    // wrong form gives hx_WrongFormat; bytes the library cannot decode, and tables other than the
    // coder's, give dl_JPEG_Error.
    const struct {
        const char* what;
        std::string bytes;
        hx::ErrorID expected;
    } cases[] = {
        {"two tiles where three are announced", shortImage, hx::hx_WrongFormat},
        {"luminance sampled 1 × 1", foreignJpeg({48, 16, 3, 40, 1}), hx::hx_WrongFormat},
        {"one row too high", foreignJpeg({48, 32}), hx::hx_WrongFormat},
        {"grey", foreignJpeg({48, 16, 1}), hx::hx_WrongFormat},
        {"progressive", foreignJpeg({48, 16, 3, 40, 2, true}), hx::hx_WrongFormat},
        {"tables of another quality", foreignJpeg({48, 16, 3, 75}), hx::dl_JPEG_Error},
        {"scan data with markers inside", garbage, hx::dl_JPEG_Error},
        {"no JPEG at all", std::string(300, 'x'), hx::dl_JPEG_Error},
        {"no bytes at all", std::string(), hx::dl_JPEG_Error},
    };
    // Decoded again after each case, by the same coder, to show that the refusal changed nothing
    // for later images.
    const Tiles good = randomTiles(3, 5);
    const std::string goodBytes = imageBytes(good);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hx::mem::MemoryAtomList list = listOfText(c.bytes);
        bool taken = false;
        EXPECT_EQ(coder().readCoefficients(list, {3, 1}, [&](jvirt_barray_ptr const*, const jpeg_decompress_struct&) {
            taken = true;
        }),
                  c.expected);
        // The callback must not run for a refused image, since it is what would write or add
        // coefficients into the receiver's tiles.
        EXPECT_FALSE(taken);
        // A refused image must not change how the next one decodes (its tables in particular).
        hx::mem::MemoryAtomList next = listOfText(goodBytes);
        Tiles back;
        ASSERT_EQ(readImage(next, 3, back), hx::NoError);
        EXPECT_EQ(back, good);
    }
    hx::mem::MemoryAtomList list;
    Tiles none;
    // The list is empty here, and an empty list with a valid size gives dl_JPEG_Error, as in the
    // table above. Getting melko_InvalidParameter instead shows that the size is checked before
    // the data is looked at.
    EXPECT_EQ(readImage(list, 0, none), hx::melko_InvalidParameter);
    EXPECT_EQ(readImage(list, 1025, none), hx::melko_InvalidParameter);
    // The widest image there is still reads.
    const auto allZero = [](jvirt_barray_ptr const*, const jpeg_compress_struct&) {};
    // 1024 columns, or 16384 pixels, is the last accepted width, one below the 1025 refused above.
    ASSERT_EQ(coder().writeCoefficients(list, {1024, 1}, false, allZero), hx::NoError);
    EXPECT_EQ(readImage(list, 1024, none), hx::NoError);
    EXPECT_TRUE(list.empty());
}

// The highest resident memory that `work` adds to what the process holds now, in KiB.
long residentPeakGrowthKiB(const std::function<void()>& work)
{
    // Reads the peak from a line such as "VmHWM:     5120 kB": the six characters of the label are
    // cut off, and stol skips the blanks and stops at the unit, giving 5120.
    const auto peak = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stol(line.substr(6));
        // Stands for a status without such a line; two readings of that kind differ by 0.
        return -1L;
    };
    // The temporary stream is closed at the end of this statement, so the reset has reached the
    // kernel before the first reading is taken. Without the reset an earlier, higher peak would
    // hide what `work` adds.
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again at what is resident now
    const long before = peak();
    work();
    return peak() - before;
}

// Overwrites two bytes with the value, high byte first as JPEG stores its 16-bit fields: 4096
// becomes 0x10 0x00. The string must already reach to `at + 1`.
void put16(std::string& bytes, size_t at, int value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

// An image of one tile whose frame announces the size given, with `data` in place of the scan
// data behind its scan header, and `scanHeader` in place of that header when one is given.
std::string announcedImage(TileGridSize size, const std::string& data, const std::string& scanHeader = {})
{
    // Starts from a real image of one all-zero tile, so everything before the scan is what the
    // coder itself writes and only the announced size is untrue.
    std::string bytes = imageBytes(Tiles(1, Tile{}));
    const size_t frame = bytes.find("\xff\xc0");
    // Behind the frame marker come its length (2 bytes) and the sample precision (1 byte), which
    // puts the height at offset 5 and the width at offset 7. 256 rows of tiles are written as 4096
    // pixels.
    put16(bytes, frame + 5, size.rows * 16);
    put16(bytes, frame + 7, size.columns * 16);
    const size_t scan = bytes.find("\xff\xda");
    // The length field counts itself but not the marker, hence the extra 2: a scan of three
    // components has the length 12, so its header takes 14 bytes. The casts to uint8_t keep a byte
    // above 127 from becoming negative where char is signed.
    const size_t ownHeader = 2 + (size_t(uint8_t(bytes[scan + 2])) << 8 | uint8_t(bytes[scan + 3]));
    const std::string header = scanHeader.empty() ? bytes.substr(scan, ownHeader) : scanHeader;
    // All that followed the scan header is dropped, the end marker included, so callers put an end
    // marker into `data` themselves.
    return bytes.substr(0, scan) + header + data;
}

// A scan of the blue colour difference alone (component 2, chrominance tables): the first of
// the three scans of an image that codes its components one after the other.
const std::string kBlueScanHeader("\xff\xda\x00\x08\x01\x02\x11\x00\x3f\x00", 10);

TEST(JpegCoefficientCoder, AnImageWhoseDataCannotHoldTheTilesItAnnouncesIsRefusedBeforeTheirMemoryIsTaken)
{
    // 65536 tiles, whose coefficients take 48 MB; a tile coded with the coder's tables takes at
    // least 3 bytes.
    const TileGridSize size{256, 256};
    const std::string end("\xff\xd9", 2);
    // The filler 0x55 contains no 0xff, so no marker turns up before the end marker. In the third
    // case the 196605 filler bytes and the 2 of the end marker make 196607, one less than the
    // 196608 that 65536 tiles need.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"the end of the image right behind the scan header", announcedImage(size, end)},
        {"100 bytes of data", announcedImage(size, std::string(100, '\x55') + end)},
        {"one byte short of 3 bytes a tile", announcedImage(size, std::string(3 * 65536 - 3, '\x55') + end)},
        {"a first scan of one colour difference with 1 byte a tile",
         announcedImage(size, std::string(65536, '\x55') + end, kBlueScanHeader)},
        // Whole, but tables of its own could code a block in fewer bits than the coder's own.
        {"tables of another quality", foreignJpeg({size.columns * 16, size.rows * 16, 3, 75})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hx::mem::MemoryAtomList list = listOfText(c.bytes);
        bool taken = false;
        // Measures the refused call alone; the datastream is already in the list and does not
        // count towards the growth.
        const long growth = residentPeakGrowthKiB([&] {
            EXPECT_EQ(coder().readCoefficients(list, size, [&](jvirt_barray_ptr const*, const jpeg_decompress_struct&) {
                taken = true;
            }),
                      hx::dl_JPEG_Error);
        });
        EXPECT_FALSE(taken);
        // 8 MB lies well below the 48 MB of coefficients, so the test fails if their memory is
        // touched before the refusal, yet leaves room for the library's small working buffers.
        EXPECT_LT(growth, 8 * 1024) << "KiB taken for an image that is refused";
        EXPECT_EQ(list.length(), c.bytes.size());
    }
    // The smallest whole image of that size, every coefficient zero, as the coder writes it.
    hx::mem::MemoryAtomList list;
    ASSERT_EQ(coder().writeCoefficients(list, size, false, [](jvirt_barray_ptr const*, const jpeg_compress_struct&) {}),
              hx::NoError);
    bool taken = false;
    EXPECT_EQ(coder().readCoefficients(list, size, [&](jvirt_barray_ptr const*, const jpeg_decompress_struct&) {
        taken = true;
    }),
              hx::NoError);
    // The counterpart to the cases above: the same 256 × 256 tiles are accepted once the data can
    // hold them, even at the smallest size the coder produces. The limit must not be raised so far
    // that this image is refused.
    EXPECT_TRUE(taken);
    EXPECT_TRUE(list.empty());
}

TEST(JpegCoefficientCoder, AFatalLibraryErrorAbandonsTheImageAndTheCoderCodesGoodImagesAfterwards)
{
    const Tiles tiles = randomTiles(7, 6);
    // Kept as the reference for the end of the test, where the same tiles must give the same bytes
    // again.
    const std::string before = imageBytes(tiles);
    // The list is not empty at the start, so the test can tell taking back the abandoned image
    // from clearing the whole list.
    hx::mem::MemoryAtomList target(std::string("kept").data(), 4);
    // An MCU row the image does not have makes the library give up.
    EXPECT_EQ(coder().writeCoefficients(target, {7, 1}, false,
                                        [&](jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info) {
                                            dct_mcu::copyOut(tiles[0].data(), arrays, info, 0, 3);
                                        }),
              hx::dl_JPEG_Error);
    EXPECT_EQ(textOf(target), "kept") << "nothing of the abandoned image stays";

    // A run of damaged datastreams, each ending in a library error or a refusal.
    std::mt19937 random(7);
    // Each round overwrites one to five bytes, and two rounds out of three may also cut the end
    // off, by at most 2 × 39 = 78 bytes. The fixed seed repeats the same damage in each run.
    for (int i = 0; i < 200; ++i) {
        std::string bytes = before;
        for (int k = 0; k < 1 + i % 5; ++k)
            bytes[random() % bytes.size()] = char(random());
        hx::mem::MemoryAtomList list = listOfText(bytes.substr(0, bytes.size() - (i % 3) * (random() % 40)));
        Tiles ignored;
        // The result is not checked here; what counts is the state in which the run leaves the
        // coder, tested below for both directions.
        readImage(list, 7, ignored);
    }
    EXPECT_EQ(imageBytes(tiles), before) << "the compressor is back in the state of its first image";
    hx::mem::MemoryAtomList list = listOfText(before);
    Tiles back;
    ASSERT_EQ(readImage(list, 7, back), hx::NoError);
    EXPECT_EQ(back, tiles);
}

TEST(DctMcuTransfer, AddingWrapsAtSixteenBitsAndADifferenceAddedToTheReferenceGivesTheTile)
{
    // Both tiles of the image are 9 followed by ones. Column 1 is added twice to a tile that is
    // zero except for 32767 at index 5, so index 0 ends at 9 + 9 = 18 and index 1 at 1 + 1 = 2.
    Tile ones{};
    ones.fill(1);
    ones[0] = 9;
    hx::mem::MemoryAtomList list;
    ASSERT_EQ(writeImage(list, {ones, ones}), hx::NoError);
    Tile tile{};
    tile[5] = 32767;
    auto addTwice = [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
        dct_mcu::addIn(tile.data(), arrays, info, 1, 0);
        dct_mcu::addIn(tile.data(), arrays, info, 1, 0);
    };
    ASSERT_EQ(coder().readCoefficients(list, {2, 1}, addTwice), hx::NoError);
    EXPECT_EQ(tile[0], 18);
    EXPECT_EQ(tile[1], 2);
    EXPECT_EQ(tile[5], -32767) << "32767 + 1 wraps to -32768, one more gives -32767";

    // The receiver holds the reference and adds what arrives; even a tile with far fewer
    // non-zero coefficients than changed ones arrives as a difference.
    const Tiles references = randomTiles(3, 8);
    // Three kinds of difference: tile 0 is unrelated to its reference, tile 1 equals it and gives
    // only zeros, and tile 2 is almost empty, so its difference has far more non-zero values than
    // the tile itself.
    Tiles sent = randomTiles(3, 9);
    sent[1] = references[1];
    sent[2].fill(0);
    sent[2][0] = 1;
    // Starting values other than 0 show whether copyOutDifference adds to the counters or
    // overwrites them.
    int changed = 100, unchanged = 200;
    hx::mem::MemoryAtomList wire;
    // Differences are larger than the tiles' own values but still fit baseline coding: a DC value
    // of 120 against a reference of -120 gives 240, and two neighbouring blocks can then be at
    // most 480 apart, below the limit of 2047.
    ASSERT_EQ(coder().writeCoefficients(wire, {3, 1}, false,
                                        [&](jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info) {
                                            for (int m = 0; m < 3; ++m)
                                                dct_mcu::copyOutDifference(sent[m].data(), references[m].data(), arrays,
                                                                           info, m, 0, &changed, &unchanged);
                                        }),
              hx::NoError);
    Tiles received = references;
    ASSERT_EQ(coder().readCoefficients(wire, {3, 1},
                                       [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
                                           for (int m = 0; m < 3; ++m)
                                               dct_mcu::addIn(received[m].data(), arrays, info, m, 0);
                                       }),
              hx::NoError);
    EXPECT_EQ(received, sent);

    // Counts again by hand what the two counters mean. A coefficient equal to its reference counts
    // as unchanged only if it is not zero: 5 against 5 is unchanged, 0 against 3 is changed, and 0
    // against 0 is in neither count.
    int expectedChanged = 0, expectedUnchanged = 0;
    for (int m = 0; m < 3; ++m)
        for (size_t i = 0; i < sent[m].size(); ++i) {
            if (sent[m][i] != references[m][i])
                ++expectedChanged;
            else if (sent[m][i] != 0)
                ++expectedUnchanged;
        }
    EXPECT_EQ(changed, 100 + expectedChanged) << "the counters are increased, not set";
    EXPECT_EQ(unchanged, 200 + expectedUnchanged);
}

// --- a second process and an independent decoder ---

const char* const cChildFolder = "MELKO_JPEG_CODER_CHILD";

void writeBytes(const std::string& path, const std::string& bytes)
{
    test_support::writeFile(path, bytes);
}

// The coefficients as they lie in memory, in the machine's byte order. That is enough for
// comparing files here, because both processes run the same program on the same machine.
std::string tilesAsBytes(const Tiles& tiles)
{
    return std::string(reinterpret_cast<const char*>(tiles.data()), tiles.size() * sizeof(Tile));
}

TEST(JpegCoderProcesses, BothProcessesDeriveTheSameTablesAndDecodeEachOthersImages)
{
    // The variable is set only for the child, so a child that reached this test would not start
    // another one.
    if (std::getenv(cChildFolder))
        GTEST_SKIP() << "runs in the parent only";
    test_support::TempFolder folder;
    const Tiles parentTiles = randomTiles(300, 10);
    writeBytes(folder / "from-parent", imageBytes(parentTiles));
    // The parent's image has to be on disk before this call, and the child's three files are read
    // only after it. A result of 0 is required first, as a child that failed may not have written
    // them.
    ASSERT_EQ(test_support::rerunTestProgram("JpegCoderChild.PlaysItsRole", {{cChildFolder, folder.path()}}), 0);

    // The tables do not travel with the images, so each process derives its own. Equal bytes here
    // are what lets each decode the other's abbreviated images.
    EXPECT_EQ(test_support::readFile(folder / "tables"), textOf(coder().tables()));
    EXPECT_EQ(test_support::readFile(folder / "parent-tiles"), tilesAsBytes(parentTiles));
    hx::mem::MemoryAtomList fromChild = listOfText(test_support::readFile(folder / "from-child"));
    Tiles childTiles;
    ASSERT_EQ(readImage(fromChild, 512, childTiles), hx::NoError);
    EXPECT_EQ(childTiles, randomTiles(512, 11));
}

TEST(JpegCoderChild, PlaysItsRole)
{
    const char* folder = std::getenv(cChildFolder);
    // In an ordinary run of the whole program the variable is missing and there is no folder to
    // work in.
    if (!folder)
        GTEST_SKIP() << "runs as a child only";
    const std::string root = folder;
    writeBytes(root + "/tables", textOf(coder().tables()));
    writeBytes(root + "/from-child", imageBytes(randomTiles(512, 11)));
    hx::mem::MemoryAtomList fromParent = listOfText(test_support::readFile(root + "/from-parent"));
    // The decoded tiles go back to the parent, which compares them with the ones it sent; here
    // only the success of the read is tested.
    Tiles tiles;
    ASSERT_EQ(readImage(fromParent, 300, tiles), hx::NoError);
    writeBytes(root + "/parent-tiles", tilesAsBytes(tiles));
}

// The pixels of a binary PPM file.
std::string ppmPixels(const std::string& file)
{
    // "P6\n<width> <height>\n255\n": three lines of head.
    size_t at = 0;
    // Each round moves to the character behind the next newline. For "P6\n80 16\n255\n" the
    // position goes 3, 9, 13, and the pixels begin at 13.
    for (int line = 0; line < 3 && at != std::string::npos; ++line)
        at = file.find('\n', at) + 1;
    return at == std::string::npos ? std::string() : file.substr(at);
}

std::string djpeg(const test_support::TempFolder& folder, const std::string& jpeg)
{
    writeBytes(folder / "image.jpg", jpeg);
    // Without -nosmooth djpeg interpolates the colour differences between neighbouring samples.
    // With it they are simply repeated, which the exact comparison with the coder's own scanlines
    // relies on.
    const std::string command = "djpeg -nosmooth -ppm -outfile '" + (folder / "image.ppm") + "' '" + (folder / "image.jpg") + "'";
    // This text cannot equal the expected pixels, so a missing or failing djpeg shows up as a
    // failed comparison in the test.
    if (std::system(command.c_str()) != 0)
        return "djpeg failed";
    return ppmPixels(test_support::readFile(folder / "image.ppm"));
}

TEST(JpegCoefficientCoder, WithTheTablesAfterItsStartAnImageIsAJpegThatAnIndependentDecoderShowsAsTheTiles)
{
    constexpr int n = 5;
    // Tiles made from pixels: a colour ramp over the five tiles.
    std::string pixels;
    for (int y = 0; y < 16; ++y) {
        // The rows belong to the coder and serve both as input of writeScanlines and as output of
        // readScanlines. The pixels are therefore also saved in `pixels` before the decoding below
        // overwrites them.
        unsigned char* row = coder().scanline(y);
        for (int x = 0; x < n * 16; ++x) {
            // All three channels stay within a byte for x up to 79 and y up to 15: red reaches
            // 180, green 173, and blue goes down to 80.
            row[3 * x] = static_cast<unsigned char>(40 * (x / 16) + 20);
            row[3 * x + 1] = static_cast<unsigned char>(2 * x + y);
            row[3 * x + 2] = static_cast<unsigned char>(200 - 30 * (x / 16));
        }
        pixels.append(reinterpret_cast<char*>(row), 3 * n * 16);
    }
    hx::mem::MemoryAtomList fromPixels;
    ASSERT_EQ(coder().writeScanlines(fromPixels, n), hx::NoError);
    Tiles tiles;
    ASSERT_EQ(readImage(fromPixels, n, tiles), hx::NoError);

    // Written from coefficients and not from pixels, so the images decoded below have passed
    // through the tile transfer in both directions.
    const std::string abbreviated = imageBytes(tiles);
    hx::mem::MemoryAtomList ours = listOfText(abbreviated);
    ASSERT_EQ(coder().readScanlines(ours, n), hx::NoError);
    std::string decoded;
    for (int y = 0; y < 16; ++y)
        decoded.append(reinterpret_cast<char*>(coder().scanline(y)), 3 * n * 16);

    // Tables-only datastream: start marker, the tables, end marker.
    const std::string tables = textOf(coder().tables());
    ASSERT_EQ(tables.substr(0, 2), "\xff\xd8");
    // Leaves out the first two and last two bytes of the tables' datastream, its start and end
    // markers, and puts the rest right behind the image's own start marker. The tables must come
    // before the scan that uses them, and a second end marker there would end the image early.
    const std::string spliced = abbreviated.substr(0, 2) + tables.substr(2, tables.size() - 4) + abbreviated.substr(2);
    test_support::TempFolder folder;
    EXPECT_EQ(djpeg(folder, spliced), decoded);
    EXPECT_EQ(djpeg(folder, imageBytes(tiles, true)), decoded) << "the image written with its tables";

    int worst = 0;
    // Compared as unsigned bytes: where char is signed, a blue value of 200 would otherwise count
    // as -56 and distort the distance. The comparison is not exact because quantisation and the
    // coarser colour sampling lose detail.
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(pixels[i])) - int(uint8_t(decoded[i]))));
    EXPECT_LT(worst, 40) << "the tiles show the picture they were made from";
}

} // namespace
