// The QUV8 layers of a whole 1920 × 1080 desktop update (120 × 68 tiles, 8160 positions: text
// on the left half as palette tiles, a picture on the right half as DCT tiles, both layers in
// one data list) and of a one-text-line update (one row of 120 palette tiles), written and
// read, beside the JPEG library's own encoding and decoding of the same pixels at quality 40.
// Items are pixels, so the rates compare directly.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/PaletteTiles.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "support/LibraryJpeg.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace service::bmp_processing;
using hx::mem::MemoryAtomList;

// Grid sizes count tiles, while kWidth and kHeight count pixels. 120 columns of 16-pixel tiles
// give 1920, but 68 rows give 1088: 1080 is no multiple of 16, so the pixel sources are 8 rows
// taller than the screen.
constexpr int kColumns = 120;
constexpr int kRows = 68;
constexpr int kTextColumns = kColumns / 2;
constexpr int kWidth = kColumns * kTileSide;
constexpr int kHeight = kRows * kTileSide;
// Palette indices, not colours: the text tiles store these, while the RGB desktop paints the same
// pixels grey 240 and 20.
constexpr unsigned kPaper = 10;
constexpr unsigned kInk = 200;

// Depends on absolute desktop coordinates alone, so the RGB rows and the palette tiles get the
// same glyphs without sharing a buffer. At (8, 3) the stroke term is 65 % 8 = 1 and the cell term
// 1, hence ink; at (0, 3) the cell term is 0, which blanks that glyph like a gap between words.
bool isInk(int x, int y)
{
    // strokes of glyphs 8 pixels wide in lines of 16 pixels
    return y % 16 >= 3 && y % 16 < 13 && (x * 7 + y * 3) % 8 < 2 && (x / 8 + y / 16) % 5 != 0;
}

// The desktop as RGB rows.
const std::vector<unsigned char>& desktop()
{
    // Built on the first call and kept for the process, so callers may hold pointers and iterators
    // into it.
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* px = &p[(size_t(y) * kWidth + x) * 3];
                if (x < kTextColumns * kTileSide) {
                    std::fill_n(px, 3, isInk(x, y) ? 20 : 240);
                    continue;
                }
                // All three channels stay within a byte without wrapping: x / 8 ends at 239, y / 5
                // plus the remainder at 217 + 6 = 223, and the last channel falls from 135 to 16.
                // The remainder adds fine texture to the smooth gradients.
                px[0] = static_cast<unsigned char>(x / 8);
                px[1] = static_cast<unsigned char>(y / 5 + (x * y) % 7);
                px[2] = static_cast<unsigned char>(255 - x / 8);
            }
        return p;
    }();
    return pixels;
}

MicroTile* textTile(int column, int row)
{
    MemoryAtomList payload;
    bool inked = false;
    unsigned char indices[kTilePixels];
    for (int n = 0; n < kTilePixels; ++n) {
        // n runs row by row through the tile: with a side of 16, n = 17 is the pixel one right and
        // one down from its corner.
        const bool ink = isInk(column * kTileSide + n % kTileSide, row * kTileSide + n / kTileSide);
        indices[n] = static_cast<unsigned char>(ink ? kInk : kPaper);
        inked |= ink;
    }
    // The payload length must match the tile type created below: one index for a single colour,
    // one per pixel for a palette tile.
    payload.push_back(indices, inked ? kTilePixels : 1);
    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(inked ? PALETTE_2 : SINGLE_COLOR));
    if (tile->deserialize(payload, ColorTable(kPaletteSize, 0)) != hx::NoError)
        std::abort();
    return tile;
}

// One row of the picture's half as DCT tiles, through the coder's own transform.
void addDctRow(LayeredBitmapEx& bitmap, int row)
{
    // The coder is shared by the whole process, and its scanline buffers must hold the complete
    // strip before writeScanlines runs.
    auto& coder = LayeredBitmapEx::gSharedCoder;
    const int tiles = kColumns - kTextColumns;
    for (int y = 0; y < kTileSide; ++y)
        std::copy_n(&desktop()[(size_t(row * kTileSide + y) * kWidth + kTextColumns * kTileSide) * 3],
                    tiles * kTileSide * 3, coder.scanline(y));
    MemoryAtomList image;
    // The strip is encoded and its coefficients are read straight back. The second call runs only
    // if the first succeeded, and the tiles are filled inside the callback because libjpeg's
    // coefficient arrays belong to the decompressor.
    if (coder.writeScanlines(image, tiles) != hx::NoError
        || coder.readCoefficients(image, {tiles, 1}, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
               for (int m = 0; m < tiles; ++m) {
                   auto* tile = static_cast<DctTile*>(MicroTile::Create(DCT));
                   tile->CopyInCoeff(arrays, info, m);
                   // The strip counts its tiles from 0, the bitmap from the left edge, so tile m
                   // lands in column 60 + m.
                   bitmap.SetTile(hx::Point(kTextColumns + m, row), LAYER_DCT, tile);
               }
           }) != hx::NoError)
        std::abort();
}

// Each position gets a tile in just one layer: palette in columns 0 to 59, DCT in 60 to 119. The
// bitmap is made once, never deleted and handed out const, so every benchmark codes the same
// content.
const LayeredBitmapEx& update()
{
    static const LayeredBitmapEx* made = [] {
        auto* bitmap = new LayeredBitmapEx(hx::Point(kColumns, kRows));
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kTextColumns; ++column)
                bitmap->SetTile(hx::Point(column, row), LAYER_PALETTE, textTile(column, row));
            addDctRow(*bitmap, row);
        }
        return bitmap;
    }();
    return *made;
}

// Regions are in tiles, not pixels.
const hx::Region& wholeDesktop()
{
    static const hx::Region region(hx::Rect(0, 0, kColumns, kRows));
    return region;
}

// A line of text: the first tile row of the text half.
const hx::Region& lineRegion()
{
    static const hx::Region region(hx::Rect(0, 0, kTextColumns, 1));
    return region;
}

struct Picture {
    int width;
    int height;
    std::vector<unsigned char> rgb;
};

// The pixels of the whole desktop (argument 0) or of the line of text (1).
Picture picture(int64_t which)
{
    // Any argument other than 0 selects the line of text.
    if (which == 0)
        return {kWidth, kHeight, desktop()};
    Picture line{kTextColumns * kTileSide, kTileSide, {}};
    for (int y = 0; y < line.height; ++y) {
        // The source stride is a full desktop row of 5760 bytes; the line keeps the first 2880 of
        // each, leaving its own rows packed without gaps.
        const auto row = desktop().begin() + ptrdiff_t(y) * kWidth * 3;
        line.rgb.insert(line.rgb.end(), row, row + line.width * 3);
    }
    return line;
}

// Each layer has its own runs, but both append to one data list, so the layers must be read in the
// order they were written: palette first, then DCT.
struct Layers {
    MemoryAtomList paletteRuns;
    MemoryAtomList dctRuns;
    MemoryAtomList data;
};

void write(const LayeredBitmapEx& bitmap, const hx::Region& region, Layers& out, bool withDct)
{
    // A negative result means failure here, whereas in read() any nonzero result does.
    if (bitmap.serialize_quv8_format(out.paletteRuns, out.data, LAYER_PALETTE, region, nullptr, false, nullptr,
                                     nullptr)
            < 0
        || (withDct
            && bitmap.serialize_quv8_format(out.dctRuns, out.data, LAYER_DCT, region, nullptr, false, nullptr, nullptr)
                   < 0))
        std::abort();
}

void read(LayeredBitmapEx& bitmap, const hx::Region& region, Layers& in, hx::BitArray& changed)
{
    // The DCT layer is read even when none was written; its runs are then empty.
    if (bitmap.deserialize_quv8_format(LAYER_PALETTE, region, false, in.paletteRuns, in.data, changed)
        || bitmap.deserialize_quv8_format(LAYER_DCT, region, false, in.dctRuns, in.data, changed))
        std::abort();
}

void countPixels(benchmark::State& state, int width, int height)
{
    // The cast comes first so that the product is 64 bits wide: at 2088960 pixels a pass, 32 bits
    // would overflow after about 1028 iterations.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

void BM_Quv8WriteFullUpdate(benchmark::State& state)
{
    // Fetched before the loop, so building the tiles is not timed.
    const LayeredBitmapEx& bitmap = update();
    for (auto _ : state) {
        // New lists for each pass; otherwise the output would pile up from one iteration to the
        // next.
        Layers layers;
        write(bitmap, wholeDesktop(), layers, true);
        benchmark::DoNotOptimize(layers.data.length());
    }
    countPixels(state, kWidth, kHeight);
}
BENCHMARK(BM_Quv8WriteFullUpdate)->Unit(benchmark::kMillisecond);

void BM_Quv8ReadFullUpdate(benchmark::State& state)
{
    Layers written;
    write(update(), wholeDesktop(), written, true);
    state.counters["bytes"] = written.data.length() + written.paletteRuns.length() + written.dctRuns.length();
    // One receiver serves all iterations, so passes after the first write over tiles already in
    // place.
    LayeredBitmapEx receiver(hx::Point(kColumns, kRows));
    hx::BitArray changed(hx::Point(kColumns, kRows));
    for (auto _ : state) {
        // read() takes the lists as non-const, so each pass gets its own set and the written one
        // stays as the source. Making that set counts towards the measured time.
        Layers layers{written.paletteRuns, written.dctRuns, written.data};
        read(receiver, wholeDesktop(), layers, changed);
    }
    countPixels(state, kWidth, kHeight);
}
BENCHMARK(BM_Quv8ReadFullUpdate)->Unit(benchmark::kMillisecond);

void BM_Quv8WriteTextLine(benchmark::State& state)
{
    const LayeredBitmapEx& bitmap = update();
    for (auto _ : state) {
        Layers layers;
        // No DCT layer: the line lies wholly in the text half.
        write(bitmap, lineRegion(), layers, false);
        benchmark::DoNotOptimize(layers.data.length());
    }
    countPixels(state, kTextColumns * kTileSide, kTileSide);
}
BENCHMARK(BM_Quv8WriteTextLine);

void BM_Quv8ReadTextLine(benchmark::State& state)
{
    Layers written;
    write(update(), lineRegion(), written, false);
    state.counters["bytes"] = written.data.length() + written.paletteRuns.length();
    LayeredBitmapEx receiver(hx::Point(kColumns, kRows));
    hx::BitArray changed(hx::Point(kColumns, kRows));
    for (auto _ : state) {
        // The empty middle member stands for the DCT runs, in the member order of Layers.
        Layers layers{written.paletteRuns, {}, written.data};
        read(receiver, lineRegion(), layers, changed);
    }
    countPixels(state, kTextColumns * kTileSide, kTileSide);
}
BENCHMARK(BM_Quv8ReadTextLine);

// The library's own coding of the same pixels.
void BM_LibraryEncodeQuality40(benchmark::State& state)
{
    const Picture source = picture(state.range(0));
    // Outlives the loop so that the size of the last encoding can be reported.
    std::string jpeg;
    for (auto _ : state) {
        jpeg = test_support::libraryJpeg({source.width, source.height}, source.rgb.data());
        benchmark::DoNotOptimize(jpeg.size());
    }
    state.counters["bytes"] = double(jpeg.size());
    countPixels(state, source.width, source.height);
}
// Runs twice: line:0 codes the whole desktop, line:1 the line of text.
BENCHMARK(BM_LibraryEncodeQuality40)->ArgName("line")->Arg(0)->Arg(1);

void BM_LibraryDecodeQuality40(benchmark::State& state)
{
    const Picture source = picture(state.range(0));
    const std::string jpeg = test_support::libraryJpeg({source.width, source.height}, source.rgb.data());
    // Sized for packed RGB, three bytes a pixel like the source, and reused so that allocation
    // stays out of the timing.
    std::vector<unsigned char> pixels(source.rgb.size());
    for (auto _ : state) {
        test_support::libraryDecode(jpeg, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    countPixels(state, source.width, source.height);
}
BENCHMARK(BM_LibraryDecodeQuality40)->ArgName("line")->Arg(0)->Arg(1);

} // namespace
