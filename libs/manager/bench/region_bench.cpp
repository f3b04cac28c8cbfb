// Region set operations on regions of about 1,000 boxes each.

#include "graphic/Region.h"

#include <benchmark/benchmark.h>

namespace {

// A grid of `count` separate 8x8 squares, moved by `offset` pixels.
hx::Rectlist squares(int count, int offset)
{
    hx::Rectlist rects;
    for (int i = 0; i < count; ++i) {
        // Forty squares a row, 12 pixels apart, which leaves gaps of 4 so that neighbours cannot
        // merge. With offset 0, number 41 goes to (12, 12)-(20, 20); 1,000 squares make 25 rows.
        const int x = (i % 40) * 12 + offset, y = (i / 40) * 12 + offset;
        rects.emplace_back(x, y, x + 8, y + 8);
    }
    return rects;
}

using SetOperation = hx::Region (hx::Region::*)(const hx::Region&) const;

// Runs the operation on two overlapping grids of 1,000 squares each.
void runSetOperation(benchmark::State& state, SetOperation operation)
{
    const hx::Region a(squares(1000, 0));
    // Moved by 5, a square spanning 5 to 13 overlaps 0 to 8 by three pixels and 12 to 20 by one,
    // so the operations have to cut boxes on both axes.
    const hx::Region b(squares(1000, 5));
    size_t boxes = 0;
    for (auto _ : state) {
        const hx::Region result = (a.*operation)(b);
        boxes = result.NumRects();
        benchmark::DoNotOptimize(boxes);
    }
    // The inputs never change, so the last result's box count stands for every iteration.
    state.counters["boxes"] = static_cast<double>(boxes);
}

void BM_RegionFromRects(benchmark::State& state)
{
    // Made before the loop, so that only building the region is timed.
    const hx::Rectlist rects = squares(1000, 0);
    for (auto _ : state) {
        hx::Region region(rects);
        benchmark::DoNotOptimize(region.NumRects());
    }
}
BENCHMARK(BM_RegionFromRects);

void BM_RegionUnion(benchmark::State& state) { runSetOperation(state, &hx::Region::Union); }
BENCHMARK(BM_RegionUnion);

void BM_RegionSubtract(benchmark::State& state) { runSetOperation(state, &hx::Region::Subtract); }
BENCHMARK(BM_RegionSubtract);

void BM_RegionIntersect(benchmark::State& state) { runSetOperation(state, &hx::Region::Intersect); }
BENCHMARK(BM_RegionIntersect);

void BM_RegionAddRectOneByOne(benchmark::State& state)
{
    // The same squares as in BM_RegionFromRects, so the two times compare adding singly with
    // building from the whole list.
    const hx::Rectlist rects = squares(1000, 0);
    for (auto _ : state) {
        hx::Region region;
        for (const hx::Rect& rect : rects)
            region.AddRect(rect);
        benchmark::DoNotOptimize(region.NumRects());
    }
}
BENCHMARK(BM_RegionAddRectOneByOne);

} // namespace
