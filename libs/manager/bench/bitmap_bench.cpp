// Fills and copies of a full-HD bitmap, counted in MPixel per second, beside memcpy of the
// same bytes.

#include "graphic/Bitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Each benchmark builds its buffers or bitmaps before the timed loop, repeats one whole-frame
// operation inside it and then lets countPixels turn the number of rounds into a rate. All of them
// cover the same 1920 x 1080 pixels, so their figures compare directly with the memcpy one. The
// entries at the end register the functions with the benchmark library.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

void countPixels(benchmark::State& state)
{
    // One round is 2,073,600 pixels, or 2.0736 MPixel, so 1000 rounds in one second show as
    // 2073.6. kIsRate divides by the measured time, so the value given here has to be the total of
    // all rounds.
    state.counters["MPixel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint32_t> from(kPixels, 0x00123456), to(kPixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPixels * sizeof(uint32_t));
        // Makes the compiler assume that the copied pixels are read; without it, it could drop
        // copies whose result nothing uses.
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

void BM_FillRect(benchmark::State& state)
{
    hx::Bitmap bitmap(kWidth, kHeight, false);
    for (auto _ : state) {
        bitmap.FillRect(hx::Rect(0, 0, kWidth, kHeight), 0x00123456);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

void BM_FillTransparentRect(benchmark::State& state)
{
    hx::Bitmap bitmap(kWidth, kHeight, false, 0);
    for (auto _ : state) {
        bitmap.FillTransparentRect(hx::Rect(0, 0, kWidth, kHeight), 128, 0x00123456);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

void BM_BitBltCopy(benchmark::State& state)
{
    const hx::Bitmap source(kWidth, kHeight, false, 0x00123456);
    hx::Bitmap target(kWidth, kHeight, false);
    for (auto _ : state) {
        target.BitBltCopy(hx::Point(), source, hx::Rect(0, 0, kWidth, kHeight));
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

// The region copy of a source with alpha: every pixel blended.
void BM_BitBltRegionBlend(benchmark::State& state)
{
    const hx::Bitmap source(kWidth, kHeight, true, 0x80123456);
    hx::Bitmap target(kWidth, kHeight, true, 0);
    const hx::Region whole(hx::Rect(0, 0, kWidth, kHeight));
    for (auto _ : state) {
        // The target is not cleared between rounds, so each round after the first starts from what
        // the previous one left.
        target.BitBlt(hx::Point(), source, whole, false);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

void BM_BitBltAlpha(benchmark::State& state)
{
    const hx::Bitmap source(kWidth, kHeight, true, 0x80123456);
    hx::Bitmap target(kWidth, kHeight, true, 0);
    for (auto _ : state) {
        target.BitBltAlpha(hx::Point(), source, hx::Rect(0, 0, kWidth, kHeight));
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_FillRect);
BENCHMARK(BM_FillTransparentRect);
BENCHMARK(BM_BitBltCopy);
BENCHMARK(BM_BitBltRegionBlend);
BENCHMARK(BM_BitBltAlpha);

} // namespace
