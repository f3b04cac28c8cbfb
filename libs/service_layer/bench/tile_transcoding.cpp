// Transcoding a whole 1920 × 1080 desktop (120 × 68 tiles, 8160 positions, 1088 rows) between
// the layered bitmap's true-colour and DCT layers, beside the JPEG library's own encoding and
// decoding of the same pixels as one image at quality 40. Items are pixels, so the rates compare
// directly.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "LibraryJpegRuns.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using service::bmp_processing::LayeredBitmapEx;
using service::bmp_processing::MicroTile;
using service::bmp_processing::TrueColorTile;

namespace {

constexpr int kColumns = 120;
constexpr int kRows = 68;
constexpr int kWidth = kColumns * 16;
constexpr int kHeight = kRows * 16;
const hx::Rect kWhole(0, 0, kColumns, kRows);

const std::vector<unsigned char>& desktop()
{
    static const std::vector<unsigned char> pixels = bench_support::desktopPixels(kWidth, kHeight);
    return pixels;
}

// Puts the desktop into both layers of a bitmap of its size.
void fill(LayeredBitmapEx& bitmap)
{
    constexpr int rowWords = kWidth * 3 / 4;
    const auto* words = reinterpret_cast<const uint32_t*>(desktop().data());
    for (int ty = 0; ty < kRows; ++ty)
        for (int tx = 0; tx < kColumns; ++tx) {
            auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(service::bmp_processing::TRUE_COLOR));
            tile->CopyIn24(words + ty * 16 * rowWords + tx * TrueColorTile::kRgbRowWords, rowWords);
            bitmap.SetTile(hx::Point(tx, ty), service::bmp_processing::LAYER_TRUECOLOR, tile);
        }
    if (!bitmap.TranscodeTrueColor2Jpeg(kWhole))
        std::abort();
}

// Every tile of one layer coded into the twin already at its position in the other.
void BM_Transcode(benchmark::State& state, bool (LayeredBitmapEx::*transcode)(const hx::Rect&))
{
    LayeredBitmapEx b(hx::Point(kColumns, kRows));
    fill(b);
    for (auto _ : state)
        benchmark::DoNotOptimize((b.*transcode)(kWhole));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_Transcode, TrueColorToDct, &LayeredBitmapEx::TranscodeTrueColor2Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, DctToTrueColor, &LayeredBitmapEx::TranscodeJpeg2TrueColor)->Unit(benchmark::kMillisecond);

void BM_LibraryEncodeQuality40(benchmark::State& state)
{
    bench_support::runLibraryEncode(state, kWidth, kHeight, desktop().data());
}
BENCHMARK(BM_LibraryEncodeQuality40)->Unit(benchmark::kMillisecond);

void BM_LibraryDecodeQuality40(benchmark::State& state)
{
    bench_support::runLibraryDecode(state, kWidth, kHeight, desktop().data());
}
BENCHMARK(BM_LibraryDecodeQuality40)->Unit(benchmark::kMillisecond);

} // namespace
