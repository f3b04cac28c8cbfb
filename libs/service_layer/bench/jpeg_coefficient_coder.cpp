// The shared coder's coefficient images of 512 tiles (8192 × 16 pixels of a desktop strip):
// writing and reading the tiles' coefficients, which needs no transform, beside the JPEG
// library's own encoding and decoding of the same pixels at quality 40 into and out of memory.
// Items are pixels, so the rates compare directly.
#include "bitmap_compression/DctMcuTransfer.h"
#include "bitmap_compression/JpegCoder.h"
#include "LibraryJpegRuns.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using service::bmp_processing::LayeredBitmapEx;
namespace dct_mcu = service::bmp_processing::dct_mcu;
using Tile = std::array<int16_t, dct_mcu::kTileCoefficients>;

constexpr int kTiles = LayeredBitmapEx::JpegCoder::kMaxTilesPerImage;
constexpr int kWidth = kTiles * 16;
constexpr int kHeight = 16;

LayeredBitmapEx::JpegCoder& coder()
{
    return LayeredBitmapEx::gSharedCoder;
}

const std::vector<unsigned char>& strip()
{
    static const std::vector<unsigned char> pixels = bench_support::desktopPixels(kWidth, kHeight);
    return pixels;
}

// The strip's 512 tiles as the coder makes them.
const std::vector<Tile>& tiles()
{
    static const std::vector<Tile> made = [] {
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&strip()[size_t(y) * kWidth * 3], kWidth * 3, coder().scanline(y));
        hx::mem::MemoryAtomList list;
        std::vector<Tile> out(kTiles);
        if (coder().writeScanlines(list, kTiles) != hx::NoError ||
            coder().readCoefficients(list, {kTiles, 1}, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
                for (int m = 0; m < kTiles; ++m)
                    dct_mcu::copyIn(out[m].data(), arrays, info, m, 0);
            }) != hx::NoError)
            std::abort();
        return out;
    }();
    return made;
}

void writeTiles(hx::mem::MemoryAtomList& list)
{
    const std::vector<Tile>& source = tiles();
    if (coder().writeCoefficients(list, {kTiles, 1}, false, [&](jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info) {
            for (int m = 0; m < kTiles; ++m)
                dct_mcu::copyOut(source[m].data(), arrays, info, m, 0);
        }) != hx::NoError)
        std::abort();
}

void countPixels(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

void BM_CoefficientImageWrite(benchmark::State& state)
{
    tiles();
    for (auto _ : state) {
        hx::mem::MemoryAtomList list;
        writeTiles(list);
        benchmark::DoNotOptimize(list.length());
    }
    countPixels(state);
}
BENCHMARK(BM_CoefficientImageWrite);

void BM_CoefficientImageRead(benchmark::State& state)
{
    hx::mem::MemoryAtomList image;
    writeTiles(image);
    std::vector<Tile> out(kTiles);
    for (auto _ : state) {
        hx::mem::MemoryAtomList list(image);
        coder().readCoefficients(list, {kTiles, 1}, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
            for (int m = 0; m < kTiles; ++m)
                dct_mcu::copyIn(out[m].data(), arrays, info, m, 0);
        });
        benchmark::DoNotOptimize(out.data());
    }
    countPixels(state);
}
BENCHMARK(BM_CoefficientImageRead);

void BM_LibraryEncodeQuality40(benchmark::State& state)
{
    bench_support::runLibraryEncode(state, kWidth, kHeight, strip().data());
}
BENCHMARK(BM_LibraryEncodeQuality40);

void BM_LibraryDecodeQuality40(benchmark::State& state)
{
    bench_support::runLibraryDecode(state, kWidth, kHeight, strip().data());
}
BENCHMARK(BM_LibraryDecodeQuality40);

} // namespace
