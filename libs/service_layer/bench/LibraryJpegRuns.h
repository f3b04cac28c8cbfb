#pragma once
// The JPEG library's own encoding and decoding of a picture as one image at quality 40, run by
// the tile codec's benchmarks beside their own coding of the same pixels. Items are pixels, so
// the rates compare directly.

#include "support/LibraryJpeg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench_support {

// `rgb` holds width × height pixels of three bytes, row by row.
inline void runLibraryEncode(benchmark::State& state, int width, int height, const unsigned char* rgb)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(test_support::libraryJpeg({width, height}, rgb).size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

inline void runLibraryDecode(benchmark::State& state, int width, int height, const unsigned char* rgb)
{
    const std::string jpeg = test_support::libraryJpeg({width, height}, rgb);
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    for (auto _ : state) {
        test_support::libraryPixels(jpeg, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

} // namespace bench_support
