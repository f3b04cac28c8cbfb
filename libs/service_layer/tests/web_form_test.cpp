// The web form of a layered bitmap's layers: the palette and true-colour layers as PNG images
// and the DCT layer as a JPEG file, checked through independent readers (pngcheck, Qt's PNG
// reader, djpeg); the readers that take such images back, with their refusals and partial
// reads; and the PNG transparency chunk.
#include "bitmap_compression/LayeredBitmapEx.h"

#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/PngBitmap.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "support/ByteLists.h"
#include "support/TileFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A namespace of its own keeps the helpers apart from those of the other tests built with them.
namespace web_form_test {

using namespace service::bmp_processing;
using hx::mem::MemoryAtomList;

namespace {

using test_support::Bytes;
using test_support::bytesOf;
using test_support::dctTile;
using test_support::listOf;

// A picture as 0xRRGGBB values, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    // Rows lie one after another, so in a picture 48 wide, (5, 2) is entry 101. There is no range
    // check: a refused file gives an empty picture, so tests assert the width before they read
    // pixels.
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The writers hand out the start and the rest of an image in two lists. The order matters, as the
// signature and the header have to come first for a reader to know the file.
Bytes fileOf(const MemoryAtomList& head, const MemoryAtomList& body)
{
    Bytes file = bytesOf(head);
    const Bytes rest = bytesOf(body);
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

// The string is built from the range and not from a C string, so zero bytes within an image are
// kept.
std::string textOf(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Whether the program accepts the file, given as its last argument.
bool toolAccepts(const std::string& command, const Bytes& file, const test_support::TempFolder& folder,
                 const std::string& name)
{
    // The file has to be on disk before the command starts, as the program opens it by path. The
    // quotes keep a path with spaces in one piece.
    test_support::writeFile(folder / name, textOf(file));
    // An exit status of zero counts as acceptance. Only standard output is thrown away, so
    // complaints on the error stream still show in the test log.
    return std::system((command + " '" + (folder / name) + "' > /dev/null").c_str()) == 0;
}

bool pngcheckAccepts(const Bytes& file)
{
    // A folder for each call keeps the fixed file name from clashing with another check; it has to
    // live until the program has ended.
    test_support::TempFolder folder;
    return toolAccepts("pngcheck -q", file, folder, "image.png");
}

// A refused file comes back as a picture of 0 x 0, which the caller's check of the width then
// reports.
Picture qtDecoded(const Bytes& file)
{
    QImage image;
    Picture picture;
    if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "PNG"))
        return picture;
    // Palette and true-colour images are brought to one format, so the same comparison serves both
    // layers.
    image = image.convertToFormat(QImage::Format_RGB32);
    picture.width = image.width();
    picture.height = image.height();
    // The order of the loops gives the row-by-row layout that Picture::at counts on. RGB32 pixels
    // read back with 0xff in the top byte; the mask drops it so that they compare equal to plain
    // 0xRRGGBB values.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            picture.pixels.push_back(image.pixel(x, y) & 0xffffffu);
    return picture;
}

// Writes the rectangle of the layer in the web form, expecting the count of tiles written,
// and answers the image as Qt's reader shows it, after pngcheck has accepted the file; the
// file too when asked for.
Picture writtenPng(const LayeredBitmapEx& bitmap, LAYER layer, const hx::Rect& rect, const hx::BitArray* mask,
                   int tiles, Bytes* written = nullptr)
{
    MemoryAtomList head, body;
    // EXPECT is used and not ASSERT because a function that returns a value can't hold a fatal
    // assertion; the decoding goes on after a failure here.
    EXPECT_EQ(bitmap.serialize_web_format(head, body, layer, rect, mask), tiles * 16) << "16 per tile";
    const Bytes file = fileOf(head, body);
    EXPECT_TRUE(pngcheckAccepts(file));
    if (written)
        *written = file;
    return qtDecoded(file);
}

// The picture djpeg makes of a JPEG file; empty when it refuses the file.
Picture djpegDecoded(const Bytes& file)
{
    test_support::TempFolder folder;
    Picture picture;
    // The input goes last on the command line, so the output needs its own option. With -nosmooth
    // the colour samples are repeated and not blended with their neighbours, which keeps the edge
    // between two tiles sharp.
    if (!toolAccepts("djpeg -nosmooth -ppm -outfile '" + (folder / "image.ppm") + "'", file, folder, "image.jpg"))
        return picture;
    const std::string ppm = test_support::readFile(folder / "image.ppm");
    // "P6\n<width> <height>\n255\n"
    size_t at = 0;
    // Each round moves past one line end. For "P6\n48 32\n255\n" the position goes 3, 9, 13, and
    // 13 is the first sample byte.
    for (int line = 0; line < 3; ++line)
        at = ppm.find('\n', at) + 1;
    if (std::sscanf(ppm.c_str(), "P6 %d %d", &picture.width, &picture.height) != 2)
        return picture;
    // The bound leaves out an incomplete last triple. The samples pass through uint8_t first,
    // because a signed char such as 0xb2 would otherwise spread its sign bit over the other
    // colours.
    for (size_t i = at; i + 2 < ppm.size(); i += 3)
        picture.pixels.push_back(uint32_t(uint8_t(ppm[i])) << 16 | uint32_t(uint8_t(ppm[i + 1])) << 8 |
                                 uint8_t(ppm[i + 2]));
    return picture;
}

// The 16 x 16 pixels of the tile at (tx, ty) of a picture.
std::vector<uint32_t> tileOf(const Picture& picture, int tx, int ty)
{
    // Tile (1, 0) starts at pixel (16, 0). The result is in the same row order as pixelsOf gives,
    // so the two compare directly.
    std::vector<uint32_t> out;
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x)
            out.push_back(picture.at(tx * kTileSide + x, ty * kTileSide + y));
    return out;
}

// This is what tileOf gives for a tile of one colour, a stamp included.
std::vector<uint32_t> filled(uint32_t color)
{
    return std::vector<uint32_t>(kTilePixels, color);
}

// Every pixel different within the tile and between seeds; top byte clear.
MicroTile* trueColorTile(unsigned seed)
{
    // The caller owns the new tile and passes it on to SetTile or to a MicroTilePtr.
    auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
    // The step 0x30507 is odd, so modulo 2^24 its multiples can't meet within a tile. Seed 1 gives
    // 0x2a1b0c for pixel 0 and 0x2d2013 for pixel 1. The clear top byte matters when the pixels
    // are compared with those of a decoded image.
    for (int n = 0; n < kTilePixels; ++n)
        tile->setPixel(n, (seed * 0x2a1b0c + uint32_t(n) * 0x30507u) & 0xffffffu);
    return tile;
}

// The cast isn't checked: the tile has to be a true-colour one and not null.
std::vector<uint32_t> pixelsOf(const MicroTile* tile)
{
    const auto* trueColor = static_cast<const TrueColorTile*>(tile);
    return std::vector<uint32_t>(trueColor->pixels(), trueColor->pixels() + kTilePixels);
}

// The same seed gives the same pixels, so a test can rebuild what a tile held without keeping a
// copy. The temporary tile is freed on return, after its pixels have been copied.
std::vector<uint32_t> trueColorPixels(unsigned seed)
{
    const MicroTilePtr tile(trueColorTile(seed));
    return pixelsOf(tile.get());
}

// The indices are the tile's payload in its stored form: the tests pass a single index for
// SINGLE_COLOR and one for each pixel for PALETTE_4. The colours are looked up in the table passed
// beside it.
MicroTile* paletteTile(COLOR_GROUP kind, const Bytes& indices, const ColorTable& colors)
{
    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(kind));
    MemoryAtomList payload = listOf(indices);
    EXPECT_EQ(tile->deserialize(payload, colors), hx::NoError);
    return tile;
}

// Only the four luminance DC coefficients set: the tile decodes to one flat grey.
MicroTile* flatDctTile(int16_t dc)
{
    auto* tile = static_cast<DctTile*>(MicroTile::Create(DCT));
    // Entry 0 of a block is its DC coefficient. Four blocks of 8 x 8 cover the luminance of the 16
    // x 16 tile, so all four need the same value for the grey to be even.
    for (int b = 0; b < 4; ++b)
        tile->block(b)[0] = dc;
    return tile;
}

// The coefficients are returned by value, as the tile they come from is freed at the end of the
// function.
DctTile::Coefficients dctCoefficients(unsigned seed)
{
    const MicroTilePtr tile(dctTile(seed));
    return static_cast<const DctTile*>(tile.get())->coefficients();
}

DctTile::Coefficients coefficientsAt(const LayeredBitmapEx& bitmap, int32_t x, int32_t y)
{
    const auto* tile = static_cast<const DctTile*>(bitmap.GetTile(hx::Point(x, y), LAYER_DCT));
    // A position without a tile gives a value-initialized set, so that a test can report a
    // mismatch where it would otherwise follow a null pointer.
    return tile ? tile->coefficients() : DctTile::Coefficients{};
}

int setBits(const hx::BitArray& grid)
{
    int n = 0;
    // The iterator stops at set positions only, so the number of steps is the number of set bits.
    for (auto it = grid.begin(); !it.atEnd(); ++it)
        ++n;
    return n;
}

// A clear bit in a mask leaves its position out of what is written. With everything else set, one
// position can be told apart from those that merely hold no tile.
hx::BitArray allSetBut(const hx::Point& size, const hx::Point& cleared)
{
    hx::BitArray mask(size);
    mask.Set(hx::Rect(0, 0, size.x, size.y));
    mask.Reset(static_cast<uint32_t>(cleared.x), static_cast<uint32_t>(cleared.y));
    return mask;
}

// A PNG file of hand-made scan lines (each a filter byte and the samples).
Bytes pngOfScanlines(uint32_t width, uint32_t height, hx::PNG_COLORTYPE type, const Bytes& scanlines)
{
    hx::PngBitmap png;
    // Chunks are written in the order of the list, and PNG wants the header first. Building the
    // file from chunks, not from a bitmap, lets a test supply too few scan lines or a bad filter
    // byte.
    png.mChunks.push_back(SmartPtr<hx::PngChunk>(new hx::IHDR(width, height, type)));
    SmartPtr<hx::IDAT> image(new hx::IDAT);
    image->imageData().push_back(scanlines.data(), static_cast<uint32_t>(scanlines.size()));
    // Two smart pointers are made from the same raw pointer here, which relies on the reference
    // count being kept in the chunk itself.
    png.mChunks.push_back(SmartPtr<hx::PngChunk>(image.get()));
    MemoryAtomList out;
    png.serialize(out);
    return bytesOf(out);
}

// The scan lines of RGB rows whose pixel (x, y) is (x, y, 7), unfiltered.
Bytes rgbScanlines(uint32_t width, uint32_t firstRow, uint32_t rows)
{
    Bytes lines;
    for (uint32_t y = firstRow; y < firstRow + rows; ++y) {
        // Filter type 0 means that the samples are stored as they are. A row 32 pixels wide takes
        // 1 + 32 * 3 = 97 bytes, which a test uses to find a certain filter byte.
        lines.push_back(0);
        // Coordinates are cut to one byte, so pixels stay distinct only up to 256 columns and
        // rows; the tests use at most 32.
        for (uint32_t x = 0; x < width; ++x)
            lines.insert(lines.end(), {uint8_t(x), uint8_t(y), 7});
    }
    return lines;
}

TEST(WebForm, AnEmptyRectangleGivesAZeroByZeroImageThatReadsBackAsNothing)
{
    LayeredBitmapEx bitmap(hx::Point(2, 2));
    // Both layers exist and hold a tile, so the empty result below is due to the rectangle and not
    // to a missing layer.
    bitmap.SetTile(hx::Point(0, 0), LAYER_PALETTE, paletteTile(SINGLE_COLOR, {3}, ColorTable(kPaletteSize, 0)));
    bitmap.SetTile(hx::Point(0, 0), LAYER_TRUECOLOR, trueColorTile(1));
    for (LAYER layer : {LAYER_PALETTE, LAYER_TRUECOLOR}) {
        SCOPED_TRACE(layer);
        MemoryAtomList head, body;
        // Right and bottom edges are exclusive, so this rectangle has no width but a height of one
        // position. The image is still 0 x 0 and not 0 x 16.
        EXPECT_EQ(bitmap.serialize_web_format(head, body, layer, hx::Rect(1, 1, 1, 2), nullptr), 0);
        MemoryAtomList file = listOf(fileOf(head, body));
        hx::PngBitmap png;
        EXPECT_EQ(png.deserialize(file), hx::NoError);
        const SmartPtr<hx::IHDR> header = png.find<hx::IHDR>();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 0u);
        EXPECT_EQ(header->height, 0u);
        const SmartPtr<hx::IDAT> image = png.find<hx::IDAT>();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageData().length(), 0u) << "no scan lines";

        // The reader takes such an image as a success, yet creates no layer for it.
        LayeredBitmapEx reader(hx::Point(1, 1));
        MemoryAtomList again = listOf(fileOf(head, body));
        hx::BitArray changed(hx::Point(1, 1));
        EXPECT_EQ(reader.deserializeTrueColorLayerFromPng(hx::Rect(), again, changed), hx::NoError);
        EXPECT_FALSE(reader.hasLayer(LAYER_TRUECOLOR));
    }
    // The JPEG form differs from PNG here: an empty rectangle yields no bytes, not even a header.
    MemoryAtomList jpeg;
    EXPECT_EQ(bitmap.serializeDctLayer(true, jpeg, hx::Rect(), nullptr), 0);
    EXPECT_EQ(jpeg.length(), 0u);
}

// Palette indices of the scan lines of a palette PNG, the filter bytes left out.
Bytes paletteIndicesOf(const hx::PngBitmap& png)
{
    const SmartPtr<hx::IHDR> header = png.find<hx::IHDR>();
    const Bytes lines = bytesOf(png.find<hx::IDAT>()->imageData());
    Bytes indices;
    // Each line is one filter byte and one byte per pixel, so at a width of 48 the lines start at
    // 0, 49, 98 and so on.
    for (size_t at = 0; at < lines.size(); at += header->width + 1) {
        // The indices are copied without undoing any filter, so they are right only while this
        // byte is 0.
        EXPECT_EQ(lines[at], 0) << "filter byte";
        indices.insert(indices.end(), lines.begin() + long(at) + 1, lines.begin() + long(at + 1 + header->width));
    }
    return indices;
}

TEST(WebForm, APaletteLayerWithoutPaletteTilesShowsTheStampIndicesOverAPaletteOfStampsOnly)
{
    LayeredBitmapEx bitmap(hx::Point(3, 2));
    // The layer is allocated but gets no tile. The true-colour tile set next lies in another layer
    // and must not alter the palette image: its position still shows index 253.
    bitmap.Allocate(LAYER_PALETTE, bitmap.size());
    bitmap.SetTile(hx::Point(1, 1), LAYER_TRUECOLOR, trueColorTile(4));
    const hx::BitArray mask = allSetBut(bitmap.size(), hx::Point(1, 0));
    MemoryAtomList head, body;
    EXPECT_EQ(bitmap.serialize_web_format(head, body, LAYER_PALETTE, hx::Rect(0, 0, 3, 2), &mask), 0);
    const Bytes file = fileOf(head, body);
    EXPECT_TRUE(pngcheckAccepts(file));

    MemoryAtomList list = listOf(file);
    hx::PngBitmap png;
    ASSERT_EQ(png.deserialize(list), hx::NoError);
    // The stamps are ordinary palette colours that a peer recognises by value, so no transparency
    // chunk goes with them.
    EXPECT_FALSE(png.find<hx::tRNS>());
    const SmartPtr<hx::PLTE> palette = png.find<hx::PLTE>();
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->count, kPaletteSize);
    for (unsigned i = 0; i < kPaletteSize; ++i) {
        // With no tile to lend colours, the two stamp entries are the only ones that aren't 0.
        const uint32_t expected = i == 253 ? TRANSPARENT_STAMP : i == 254 ? EMPTY_STAMP : 0;
        EXPECT_EQ(palette->pixel(i), expected) << "entry " << i;
    }
    const Bytes indices = paletteIndicesOf(png);
    ASSERT_EQ(indices.size(), 48u * 32u);
    for (size_t n = 0; n < indices.size(); ++n) {
        // n % 48 is the column and n / 48 the row. Pixel 20 is in column 20 of row 0, hence in
        // tile (1, 0), which the mask leaves out; pixel 788 is in column 20 of row 16, one tile
        // lower, and shows 253.
        const bool leftOut = (n % 48) / 16 == 1 && n / 48 < 16;
        // A fatal check stops at the first wrong pixel and spares the log up to 1536 messages.
        ASSERT_EQ(indices[n], leftOut ? 254 : 253) << "pixel " << n % 48 << ", " << n / 48;
    }
}

TEST(WebForm, APaletteLayerPngShowsTheTilesColoursAndStampsThroughStandardReaders)
{
    ColorTable colors(kPaletteSize, 0);
    colors[7] = 0x123456;
    colors[10] = 0xc02030;
    colors[11] = 0x20f080;
    Bytes pattern(kTilePixels);
    // The indices run 10, 11, 253 and over again, so that a tile mixes two real colours with the
    // index of the transparent stamp.
    for (size_t n = 0; n < pattern.size(); ++n)
        pattern[n] = n % 3 == 0 ? 10 : n % 3 == 1 ? 11 : 253;
    LayeredBitmapEx bitmap(hx::Point(4, 3));
    bitmap.SetTile(hx::Point(1, 0), LAYER_PALETTE, paletteTile(SINGLE_COLOR, {7}, colors));
    bitmap.SetTile(hx::Point(2, 1), LAYER_PALETTE, paletteTile(PALETTE_4, pattern, colors));
    // a tile outside the rectangle lends no colour to the image's palette
    bitmap.SetTile(hx::Point(0, 0), LAYER_PALETTE, paletteTile(SINGLE_COLOR, {11}, colors));
    // The rectangle below starts at column 1, so bitmap position (1, 1) is tile (0, 1) of the
    // picture.
    const hx::BitArray mask = allSetBut(bitmap.size(), hx::Point(1, 1));

    Bytes file;
    const Picture picture = writtenPng(bitmap, LAYER_PALETTE, hx::Rect(1, 0, 3, 2), &mask, 2, &file);
    ASSERT_EQ(picture.width, 32);
    ASSERT_EQ(picture.height, 32);
    EXPECT_EQ(tileOf(picture, 0, 0), filled(0x123456));
    EXPECT_EQ(tileOf(picture, 1, 0), filled(TRANSPARENT_STAMP)) << "a position without a tile";
    EXPECT_EQ(tileOf(picture, 0, 1), filled(EMPTY_STAMP)) << "a position the mask leaves out";
    std::vector<uint32_t> patterned;
    // Index 253 is treated apart because the table holds 0 there: the index stands for the stamp
    // and not for a colour of the tile.
    for (uint8_t index : pattern)
        patterned.push_back(index == 253 ? TRANSPARENT_STAMP : colors[index]);
    EXPECT_EQ(tileOf(picture, 1, 1), patterned);

    MemoryAtomList list = listOf(file);
    hx::PngBitmap png;
    ASSERT_EQ(png.deserialize(list), hx::NoError);
    EXPECT_EQ(png.find<hx::PLTE>()->pixel(11), 0x20f080u) << "exported by the palette tile";
    EXPECT_EQ(png.find<hx::PLTE>()->pixel(9), 0u);
}

TEST(WebForm, ThePngFormsKeepToTheCoarseGridAndMarkWhatTheySend)
{
    // Each position holds a tile in both layers, so a position can be missing from the output only
    // through the rectangle or the coarse grid.
    LayeredBitmapEx bitmap(hx::Point(6, 1));
    for (int32_t x = 0; x < 6; ++x) {
        bitmap.SetTile(hx::Point(x, 0), LAYER_PALETTE, paletteTile(SINGLE_COLOR, {5}, ColorTable(kPaletteSize, 9)));
        bitmap.SetTile(hx::Point(x, 0), LAYER_TRUECOLOR, trueColorTile(unsigned(x)));
    }
    // Blocks of 3 x 3 positions: the first block is left out, the second passes.
    hx::StatBitArray coarse(hx::Point(2, 1));
    // Position x belongs to coarse column x / 3. Of the rectangle's columns 2, 3 and 4, column 2
    // falls in the block left out; 3 and 4 pass and give 2 * 16.
    coarse.Set(1, 0);
    for (LAYER layer : {LAYER_PALETTE, LAYER_TRUECOLOR}) {
        SCOPED_TRACE(layer);
        hx::StatBitArray sent(hx::Point(6, 1));
        MemoryAtomList head, body;
        const hx::Rect rect(2, 0, 5, 1);
        const int written = layer == LAYER_PALETTE
                                ? bitmap.serializePaletteLayerAsPng(head, body, rect, nullptr, &coarse, &sent)
                                : bitmap.serializeTrueColorLayerAsPng(head, body, rect, nullptr, &coarse, &sent);
        EXPECT_EQ(written, 2 * 16);
        // The sent grid counts in bitmap positions, not from the rectangle's corner. Column 5
        // passes the coarse grid but lies outside the rectangle, so it stays unmarked.
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(sent.grid().IsSet(x, 0), x == 3 || x == 4) << x;
        const Picture picture = qtDecoded(fileOf(head, body));
        ASSERT_EQ(picture.width, 48);
        // Picture tile 0 is column 2. Held back by the coarse grid, it shows the same stamp as a
        // position held back by a mask.
        EXPECT_EQ(tileOf(picture, 0, 0), filled(EMPTY_STAMP));
        EXPECT_NE(tileOf(picture, 1, 0), filled(EMPTY_STAMP));
    }
}

TEST(WebForm, ATrueColorLayerPngShowsTheTilesPixelsAndStampsThroughStandardReaders)
{
    LayeredBitmapEx bitmap(hx::Point(3, 2));
    // The seeds are 0, 2 and 4, so each tile has its own pixels and a swap of positions would
    // show.
    for (const hx::Point& at : {hx::Point(0, 0), hx::Point(2, 0), hx::Point(1, 1)})
        bitmap.SetTile(at, LAYER_TRUECOLOR, trueColorTile(unsigned(at.x + 3 * at.y)));
    const hx::BitArray mask = allSetBut(bitmap.size(), hx::Point(2, 0));

    const Picture picture = writtenPng(bitmap, LAYER_TRUECOLOR, hx::Rect(0, 0, 3, 2), &mask, 2);
    ASSERT_EQ(picture.width, 48);
    ASSERT_EQ(picture.height, 32);
    EXPECT_EQ(tileOf(picture, 0, 0), pixelsOf(bitmap.GetTile(hx::Point(0, 0), LAYER_TRUECOLOR)));
    EXPECT_EQ(tileOf(picture, 1, 1), pixelsOf(bitmap.GetTile(hx::Point(1, 1), LAYER_TRUECOLOR)));
    EXPECT_EQ(tileOf(picture, 2, 0), filled(EMPTY_STAMP)) << "held a tile, but the mask leaves it out";
    // These positions pass the mask but hold no tile, which gives the other stamp. A reader can
    // thus tell "nothing here" from "not sent".
    for (const hx::Point& missing : {hx::Point(1, 0), hx::Point(0, 1), hx::Point(2, 1)})
        EXPECT_EQ(tileOf(picture, missing.x, missing.y), filled(TRANSPARENT_STAMP));
}

TEST(WebForm, BothPngFormsReadBackIntoTheTrueColorLayerAtAnotherRectangle)
{
    ColorTable colors(kPaletteSize, 0);
    colors[40] = 0x405060;
    LayeredBitmapEx source(hx::Point(2, 2));
    source.SetTile(hx::Point(0, 0), LAYER_TRUECOLOR, trueColorTile(8));
    source.SetTile(hx::Point(1, 1), LAYER_TRUECOLOR, trueColorTile(9));
    source.SetTile(hx::Point(1, 0), LAYER_PALETTE, paletteTile(SINGLE_COLOR, {40}, colors));

    // What each position of the 2 x 2 image shows, for each layer written.
    const auto expected = [&](LAYER layer, int32_t x, int32_t y) {
        if (layer == LAYER_PALETTE)
            return filled(x == 1 && y == 0 ? 0x405060 : TRANSPARENT_STAMP);
        const MicroTile* tile = source.GetTile(hx::Point(x, y), LAYER_TRUECOLOR);
        return tile ? pixelsOf(tile) : filled(TRANSPARENT_STAMP);
    };
    for (LAYER layer : {LAYER_TRUECOLOR, LAYER_PALETTE}) {
        SCOPED_TRACE(layer);
        MemoryAtomList head, body;
        source.serialize_web_format(head, body, layer, hx::Rect(0, 0, 2, 2), nullptr);
        MemoryAtomList list = listOf(fileOf(head, body));
        // The bytes after the image stand for whatever follows in a stream. If the reader took too
        // much or too little, the rest would no longer be "next".
        list.push_back("next", 4);

        // The target starts smaller than the rectangle it is to receive, so the read also has to
        // leave it at 4 x 3.
        LayeredBitmapEx target(hx::Point(1, 1));
        // a tile already there is filled anew
        target.SetTile(hx::Point(2, 1), LAYER_TRUECOLOR, trueColorTile(1));
        hx::BitArray changed(hx::Point(4, 3));
        ASSERT_EQ(target.deserializeTrueColorLayerFromPng(hx::Rect(2, 1, 4, 3), list, changed), hx::NoError);
        EXPECT_EQ(textOf(bytesOf(list)), "next") << "exactly the image is taken";
        EXPECT_EQ(target.size(), hx::Point(4, 3));
        EXPECT_EQ(setBits(changed), 0) << "the caller repaints the rectangle itself";
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 2; ++x) {
                // Position (x, y) of the image lands at (2 + x, 1 + y), counted from the
                // rectangle's corner.
                const MicroTile* tile = target.GetTile(hx::Point(2 + x, 1 + y), LAYER_TRUECOLOR);
                ASSERT_TRUE(tile) << x << ", " << y;
                EXPECT_EQ(pixelsOf(tile), expected(layer, x, y)) << x << ", " << y;
            }
        }
    }
}

enum class Reader { Png, Jpeg };

// A bitmap of 2 x 2 positions holding one true-colour and one DCT tile.
struct ReadTarget {
    LayeredBitmapEx bitmap{hx::Point(2, 2)};

    // Both tiles come from seed 5, from which expectUnchanged rebuilds the contents it compares
    // with.
    ReadTarget()
    {
        bitmap.SetTile(hx::Point(0, 0), LAYER_TRUECOLOR, trueColorTile(5));
        bitmap.SetTile(hx::Point(1, 1), LAYER_DCT, dctTile(5));
    }

    hx::ErrorID read(Reader reader, const hx::Rect& rect, MemoryAtomList& list)
    {
        // The grid of changes is needed for the call alone and isn't looked at. The JPEG reader
        // takes none; its false argument asks for plain coefficients and not for a delta.
        hx::BitArray changed(hx::Point(8, 8));
        return reader == Reader::Png ? bitmap.deserializeTrueColorLayerFromPng(rect, list, changed)
                                     : bitmap.deserializeDctLayer(rect, false, list);
    }

    void expectUnchanged() const
    {
        EXPECT_EQ(bitmap.size(), hx::Point(2, 2));
        // The range of layers excludes its end, so this counts tiles from the palette layer up to
        // LAYER_NONE. The count of 2 catches a tile added anywhere in the 2 x 2 positions, which
        // the two comparisons below would miss.
        EXPECT_EQ(bitmap.GetNumberTiles(hx::Rect(0, 0, 2, 2), LAYER_PALETTE, LAYER_NONE, nullptr, nullptr), 2);
        EXPECT_EQ(pixelsOf(bitmap.GetTile(hx::Point(0, 0), LAYER_TRUECOLOR)), trueColorPixels(5));
        EXPECT_EQ(coefficientsAt(bitmap, 1, 1), dctCoefficients(5));
    }
};

TEST(WebForm, TheReadersRefuseAnImageWhoseSizeIsNotTheRectanglesAndChangeNothing)
{
    LayeredBitmapEx source(hx::Point(2, 2));
    source.SetTile(hx::Point(0, 1), LAYER_TRUECOLOR, trueColorTile(2));
    source.SetTile(hx::Point(0, 1), LAYER_DCT, dctTile(2));
    MemoryAtomList head, body, jpeg;
    source.serialize_web_format(head, body, LAYER_TRUECOLOR, hx::Rect(0, 0, 2, 2), nullptr);
    // The same list serves as head and body, which works because the DCT layer writes nothing to
    // the head.
    source.serialize_web_format(jpeg, jpeg, LAYER_DCT, hx::Rect(0, 0, 2, 2), nullptr);
    const Bytes png = fileOf(head, body);

    struct Case {
        Reader reader;
        hx::Rect rect;
    };
    // The image is 32 x 32 pixels, 2 x 2 positions. The rectangles are too wide, too low, and too
    // small at a place outside the bitmap; the last would also show a bitmap that grew before the
    // size was checked.
    for (const Case& c : {Case{Reader::Png, hx::Rect(0, 0, 3, 2)}, Case{Reader::Png, hx::Rect(0, 0, 2, 1)},
                          Case{Reader::Png, hx::Rect(4, 4, 5, 5)}, Case{Reader::Jpeg, hx::Rect(0, 0, 3, 2)},
                          Case{Reader::Jpeg, hx::Rect(0, 0, 2, 1)}, Case{Reader::Jpeg, hx::Rect(4, 4, 5, 5)}}) {
        SCOPED_TRACE(testing::Message() << (c.reader == Reader::Png ? "PNG " : "JPEG ") << c.rect.left << ","
                                        << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
        ReadTarget target;
        // Each case reads from its own list, since a reader that accepts an image takes it out of
        // the list.
        MemoryAtomList list = c.reader == Reader::Png ? listOf(png) : MemoryAtomList(jpeg);
        const uint32_t before = list.length();
        EXPECT_EQ(target.read(c.reader, c.rect, list), hx::hx_WrongFormat);
        // A refusal leaves the input as it was, to the byte count.
        EXPECT_EQ(list.length(), before);
        target.expectUnchanged();
    }
    // Rectangles that no image may fill are refused before the list is looked at.
    struct BadRect {
        hx::Rect rect;
        hx::ErrorID expected;
    };
    for (Reader reader : {Reader::Png, Reader::Jpeg}) {
        // Both rectangles are 2 x 2 positions, the size of the image, so only their place can be
        // the reason for the refusal. A negative edge and one too far out give different errors.
        for (const BadRect& c : {BadRect{hx::Rect(-1, 0, 1, 2), hx::hx_WrongParameter},
                                 BadRect{hx::Rect(1023, 0, 1025, 2), hx::hx_OutOfRessource}}) {
            ReadTarget target;
            MemoryAtomList list = reader == Reader::Png ? listOf(png) : MemoryAtomList(jpeg);
            EXPECT_EQ(target.read(reader, c.rect, list), c.expected);
            target.expectUnchanged();
        }
    }
    // Not an image at all.
    ReadTarget target;
    // Both readers get the same list and target, so the second call also relies on the first
    // having left them alone. The rectangle is valid, which leaves the contents as the reason.
    MemoryAtomList garbage = listOf(Bytes(200, 0x5a));
    EXPECT_EQ(target.read(Reader::Png, hx::Rect(0, 0, 2, 2), garbage), hx::hx_WrongFormat);
    EXPECT_NE(target.read(Reader::Jpeg, hx::Rect(0, 0, 2, 2), garbage), hx::NoError);
    EXPECT_EQ(garbage.length(), 200u);
    target.expectUnchanged();
}

TEST(WebForm, APngReadKeepsTheCompleteBandsBeforeABandThatFailsAndLeavesThatBandsTiles)
{
    Bytes brokenFilter = rgbScanlines(32, 0, 32);
    // A line has 97 bytes, so index 19 * 97 = 1843 is the filter byte of row 19. The second band
    // is rows 16 to 31; its rows 16 to 18 are still good, yet none of them may reach a tile.
    brokenFilter[19 * (1 + 32 * 3)] = 9; // no such filter, in the second band
    struct Case {
        const char* name;
        Bytes scanlines;
    };
    for (const Case& c : {Case{"image data ending after the first band", rgbScanlines(32, 0, 16)},
                          Case{"a scan line of the second band with an unknown filter", brokenFilter}}) {
        SCOPED_TRACE(c.name);
        LayeredBitmapEx bitmap(hx::Point(2, 2));
        // The second band has one position with a tile and one without, to show that a failed band
        // neither alters a tile nor creates one.
        bitmap.SetTile(hx::Point(0, 1), LAYER_TRUECOLOR, trueColorTile(6));
        MemoryAtomList list = listOf(pngOfScanlines(32, 32, hx::PNG_COLORTYPE_RGB, c.scanlines));
        const uint32_t before = list.length();
        hx::BitArray changed(hx::Point(2, 2));
        EXPECT_NE(bitmap.deserializeTrueColorLayerFromPng(hx::Rect(0, 0, 2, 2), list, changed), hx::NoError);
        // Although the first band has been stored by now, the list still holds the whole image
        // after the error.
        EXPECT_EQ(list.length(), before);
        for (int32_t x = 0; x < 2; ++x) {
            const MicroTile* tile = bitmap.GetTile(hx::Point(x, 0), LAYER_TRUECOLOR);
            ASSERT_TRUE(tile);
            std::vector<uint32_t> expected;
            // The image's column is 16 * x + px. In tile 1, pixel (2, 3) has red 18, green 3 and
            // blue 7, which is 0x120307.
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t px = 0; px < 16; ++px)
                    expected.push_back((16 * uint32_t(x) + px) << 16 | y << 8 | 7);
            EXPECT_EQ(pixelsOf(tile), expected) << "band 0, tile " << x;
        }
        EXPECT_EQ(pixelsOf(bitmap.GetTile(hx::Point(0, 1), LAYER_TRUECOLOR)), trueColorPixels(6));
        EXPECT_EQ(bitmap.GetTile(hx::Point(1, 1), LAYER_TRUECOLOR), nullptr);
    }
}

TEST(WebForm, TheJpegWithTablesIsAStandardJpegShowingFlatGreyWhereNoDctTileIsSent)
{
    LayeredBitmapEx bitmap(hx::Point(3, 2));
    // Luminance DC 20 at quality 40 (DC step 20): 128 + 20 * 20 / 8 = 178.
    for (const hx::Point& at : {hx::Point(0, 0), hx::Point(1, 0), hx::Point(2, 1)})
        bitmap.SetTile(at, LAYER_DCT, flatDctTile(20));
    // Position (1, 0) holds a tile of grey 178, so it would stand out if the mask were ignored.
    const hx::BitArray mask = allSetBut(bitmap.size(), hx::Point(1, 0));
    MemoryAtomList head, body;
    EXPECT_EQ(bitmap.serialize_web_format(head, body, LAYER_DCT, hx::Rect(0, 0, 3, 2), &mask), 2);
    // A JPEG file goes whole into the body, unlike the PNG forms, whose two lists have to be
    // joined.
    EXPECT_EQ(head.length(), 0u);

    const Picture picture = djpegDecoded(bytesOf(body));
    ASSERT_EQ(picture.width, 48);
    ASSERT_EQ(picture.height, 32);
    for (int ty = 0; ty < 2; ++ty) {
        for (int tx = 0; tx < 3; ++tx) {
            const bool sent = (tx == 0 && ty == 0) || (tx == 2 && ty == 1);
            // JPEG centres its samples on 128, so a block with only zero coefficients decodes to
            // that grey.
            const uint32_t grey = sent ? 178 : 128;
            // Without chroma the three colours are equal: 178 is 0xb2 and gives 0xb2b2b2.
            EXPECT_EQ(tileOf(picture, tx, ty), filled(grey * 0x010101u)) << tx << ", " << ty;
        }
    }
}

TEST(WebForm, TheJpegFormReadsBackIntoTheDctLayerAtAnotherRectangle)
{
    LayeredBitmapEx source(hx::Point(3, 3));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            source.SetTile(hx::Point(x, y), LAYER_DCT, dctTile(unsigned(x + 3 * y)));
    // One tile serves all four rounds. Each target gets a clone, as the original is still needed
    // for the expected sums and is deleted at the end.
    const auto* earlier = static_cast<DctTile*>(flatDctTile(7));
    for (bool withTables : {true, false}) {
        for (bool delta : {false, true}) {
            SCOPED_TRACE(testing::Message() << "tables " << withTables << ", delta " << delta);
            MemoryAtomList list;
            // The rectangle covers the tiles of seeds 4, 5, 7 and 8, which then land at (0, 0) to
            // (1, 1) of the target.
            ASSERT_EQ(source.serializeDctLayer(withTables, list, hx::Rect(1, 1, 3, 3), nullptr), 4);
            list.push_back("next", 4);
            LayeredBitmapEx target(hx::Point(1, 1));
            target.SetTile(hx::Point(0, 0), LAYER_DCT, earlier->Clone());
            // The reader is told whether the data is a delta, but not whether the tables are
            // there; it has to cope with both.
            ASSERT_EQ(target.deserializeDctLayer(hx::Rect(0, 0, 2, 2), delta, list), hx::NoError);
            EXPECT_EQ(textOf(bytesOf(list)), "next");
            EXPECT_EQ(target.size(), hx::Point(2, 2));
            for (int32_t y = 0; y < 2; ++y) {
                for (int32_t x = 0; x < 2; ++x) {
                    DctTile::Coefficients expected = coefficientsAt(source, x + 1, y + 1);
                    // A delta is added to the tile already in place, and only (0, 0) has one. Its
                    // four luminance DC values end up 7 higher than the source's; elsewhere the
                    // coefficients are taken as they come.
                    if (delta && x == 0 && y == 0)
                        for (size_t i = 0; i < expected.size(); ++i)
                            expected[i] = int16_t(expected[i] + earlier->coefficients()[i]);
                    EXPECT_EQ(coefficientsAt(target, x, y), expected) << x << ", " << y;
                }
            }
        }
    }
    MicroTile::Delete(const_cast<DctTile*>(earlier));
}

TEST(WebForm, TheWebFormReaderOfQuv8ArgumentsReadsOnlyTheDctLayer)
{
    LayeredBitmapEx source(hx::Point(2, 1));
    for (int32_t x = 0; x < 2; ++x) {
        source.SetTile(hx::Point(x, 0), LAYER_DCT, dctTile(unsigned(x)));
        source.SetTile(hx::Point(x, 0), LAYER_TRUECOLOR, trueColorTile(unsigned(x)));
    }
    hx::Region region;
    region.AddRect(hx::Rect(0, 0, 2, 1));
    for (LAYER layer : {LAYER_TRUECOLOR, LAYER_DCT}) {
        SCOPED_TRACE(layer);
        MemoryAtomList runs, data;
        // Both layers are written with two tiles each, so an empty target below isn't for lack of
        // data.
        ASSERT_EQ(source.serialize_quv8_format(runs, data, layer, region, nullptr, false, nullptr, nullptr), 2);
        LayeredBitmapEx target(hx::Point(2, 1));
        hx::BitArray changed(hx::Point(2, 1));
        // For the true-colour layer the call reports success but stores no tile and marks no
        // change, so the error code alone doesn't tell that anything was read.
        EXPECT_EQ(target.deserialize_web_format(layer, region, false, runs, data, changed), hx::NoError);
        EXPECT_EQ(target.GetNumberTiles(region, layer, LAYER(layer + 1)), layer == LAYER_DCT ? 2 : 0);
        EXPECT_EQ(setBits(changed), layer == LAYER_DCT ? 2 : 0);
        // The other layer has no tile in the target to compare with.
        if (layer == LAYER_DCT) {
            EXPECT_EQ(coefficientsAt(target, 1, 0), coefficientsAt(source, 1, 0));
        }
    }
}

// A chunk of any type and data, written as a peer or a file may bring it.
class RawChunk : public hx::PngChunk {
public:
    RawChunk(uint32_t type, const Bytes& data) : PngChunk(type), mBytes(data) {}
    // The base class adds the framing around the bytes. The data bypasses tRNS, so it can be
    // longer than that chunk allows.
    void serialize(MemoryAtomList& out) const override { serializeData(out, listOf(mBytes)); }

private:
    // A copy, because the tests pass temporaries and serialize the chunk later.
    Bytes mBytes;
};

TEST(WebForm, TheTransparencyChunkCarriesItsColourOrAlphaTableAndRefusesMoreThan256Bytes)
{
    struct Case {
        hx::PNG_COLORTYPE type;
        uint32_t color;
        Bytes alpha;
        Bytes data;
    };
    // Colours are stored as samples of two bytes, high byte first: grey 0x404040 becomes 0, 0x40
    // and RGB takes six bytes. A palette has one alpha byte per entry.
    for (const Case& c : {Case{hx::PNG_COLORTYPE_GRAY, 0x404040, {}, {0, 0x40}},
                          Case{hx::PNG_COLORTYPE_RGB, 0x102030, {}, {0, 0x10, 0, 0x20, 0, 0x30}},
                          Case{hx::PNG_COLORTYPE_PALETTE, 0, {0, 128, 255}, {0, 128, 255}}}) {
        SCOPED_TRACE(c.type);
        hx::tRNS written;
        // The bytes of the chunk don't say which form they have, so the colour type has to be set
        // before writing and also before reading.
        written.colorType = c.type;
        written.transparentColor = c.color;
        std::copy(c.alpha.begin(), c.alpha.end(), written.entries.begin());
        written.count = static_cast<uint32_t>(c.alpha.size());
        MemoryAtomList out;
        written.serialize(out);
        MemoryAtomList expected;
        RawChunk(hx::tRNS::cType, c.data).serialize(expected);
        EXPECT_EQ(bytesOf(out), bytesOf(expected));

        hx::tRNS read;
        read.colorType = c.type;
        EXPECT_EQ(read.deserialize(out), hx::NoError);
        // After a read the count is the number of data bytes in every form, 2 for grey and 6 for
        // RGB, and the entries hold the raw bytes, even where they are also turned into a colour.
        EXPECT_EQ(read.count, c.data.size());
        EXPECT_EQ(read.transparentColor, c.color);
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), read.entries.begin()));
    }

    // 256 is the last length taken and 257 the first refused; 4000 is far beyond the table.
    for (size_t length : {256u, 257u, 4000u}) {
        SCOPED_TRACE(length);
        MemoryAtomList list;
        RawChunk(hx::tRNS::cType, Bytes(length, 0xee)).serialize(list);
        hx::tRNS chunk;
        const hx::ErrorID expected = length > 256 ? hx::hx_WrongFormat : hx::NoError;
        EXPECT_EQ(chunk.deserialize(list), expected);
        EXPECT_EQ(chunk.error(), expected);
        EXPECT_EQ(chunk.count, length > 256 ? 0u : length);
        EXPECT_EQ(list.length(), 0u) << "the chunk is taken whole, and nothing beyond it";

        // Inside a PNG the chunk stops the parse, and the reader refuses the image.
        hx::PngBitmap png;
        png.mChunks.push_back(SmartPtr<hx::PngChunk>(new hx::IHDR(16, 16, hx::PNG_COLORTYPE_RGB)));
        // The chunk stands before the image data, so a failure here keeps the parse from reaching
        // scan lines that are good in themselves.
        png.mChunks.push_back(SmartPtr<hx::PngChunk>(new RawChunk(hx::tRNS::cType, Bytes(length, 0xee))));
        SmartPtr<hx::IDAT> image(new hx::IDAT);
        const Bytes lines = rgbScanlines(16, 0, 16);
        image->imageData().push_back(lines.data(), static_cast<uint32_t>(lines.size()));
        png.mChunks.push_back(SmartPtr<hx::PngChunk>(image.get()));
        MemoryAtomList file;
        png.serialize(file);
        LayeredBitmapEx bitmap(hx::Point(1, 1));
        hx::BitArray changed(hx::Point(1, 1));
        EXPECT_EQ(bitmap.deserializeTrueColorLayerFromPng(hx::Rect(0, 0, 1, 1), file, changed),
                  length > 256 ? hx::hx_WrongFormat : hx::NoError);
        // The layer appears only when the image is accepted; a refusal must not leave an empty one
        // behind.
        EXPECT_EQ(bitmap.hasLayer(LAYER_TRUECOLOR), length <= 256);
    }
}

} // namespace
} // namespace web_form_test
