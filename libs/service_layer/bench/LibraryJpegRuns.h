#pragma once
// What the tile codec's benchmarks share: a desktop-like picture, and the JPEG library's own
// encoding and decoding of it as one image at quality 40, run beside their own coding of the
// same pixels. Items are pixels, so the rates compare directly.

#include "support/LibraryJpeg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench_support {

// RGB rows: a light window with dark text-like strokes on the left half, a photo-like colour
// gradient on the right.
inline std::vector<unsigned char> desktopPixels(int width, int height)
{
    std::vector<unsigned char> p(size_t(width) * height * 3);
    uint32_t seed = 11;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            unsigned char* px = &p[(size_t(y) * width + x) * 3];
            const bool window = x < width / 2;
            const bool text = window && y % 16 < 11 && (seed >> 30) == 0;
            px[0] = text ? 20 : window ? 240 : static_cast<unsigned char>(x * 255 / width);
            px[1] = text ? 20 : window ? 240 : static_cast<unsigned char>(y * 255 / height);
            px[2] = text ? 20 : window ? 236 : static_cast<unsigned char>((x + y) * 96 / width);
        }
    return p;
}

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
        test_support::libraryDecode(jpeg, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

} // namespace bench_support
