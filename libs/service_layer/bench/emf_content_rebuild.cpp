// A 1920 × 1080 vector window rebuilt band by band (48 rows): playing the placeholder picture,
// classifying the bands and taking the changed tiles over, beside the tile classifier alone on
// the same rendered bands, in the same run. The picture is the same at every rebuild, so each
// round starts from a new window (made while the clock is stopped) whose every tile is
// classified; the classifier alone starts from new tile grids likewise. Items are window
// pixels, so the rates compare directly; the goal is that the rebuild runs at 0.8 times the
// classifier's rate or more.
#include "applicationsharing/WindowTypeStore.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PixelClouds.h"
#include "graphic/Bitmap.h"
#include "graphic/Emf.h"
#include "mem/BitArray.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Content = service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowEmfContent;
namespace sbp = service::bmp_processing;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBand = 48;
constexpr int kBands = (kHeight + kBand - 1) / kBand;
constexpr uint32_t kFill = 0x00336699;

// A window holding the picture, not yet shown.
SmartPtr<Content> windowWithPicture()
{
    SmartPtr<Content> content(new Content);
    service::EmfTile picture;
    picture.mEmf = new hx::Emf;
    content->OnAddEmfEvent(1, picture);
    return content;
}

void show(Content& content)
{
    const hx::Region shape(hx::Rect(0, 0, kWidth, kHeight));
    hx::Region covered;
    content.UpdatePaintingRegion(hx::Point(), shape, covered, shape, kFill,
                                 service::applicationsharing::ColorFilterZozAdapter(), true);
}

void BM_EmfContentRebuild(benchmark::State& state)
{
    sbp::InitializeShiftedColorTable(); // the classifier's colour keys, as the service layer's start makes them
    for (auto _ : state) {
        state.PauseTiming();
        SmartPtr<Content> content = windowWithPicture();
        state.ResumeTiming();
        show(*content); // the first rebuild
        state.PauseTiming();
        content = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_EmfContentRebuild)->Unit(benchmark::kMillisecond);

// The bands as the window plays them.
std::vector<std::unique_ptr<hx::Bitmap>> renderedBands()
{
    std::vector<std::unique_ptr<hx::Bitmap>> bands;
    hx::Emf player;
    for (int i = 0; i < kBands; ++i) {
        auto band = std::make_unique<hx::Bitmap>(kWidth, kBand, false, kFill);
        band->PushState();
        band->SetOrigin(hx::Point(0, -kBand * i));
        player.BitBlt(*band, hx::Point(kWidth, kHeight), hx::RelativeRectRegion(), false, nullptr);
        band->PopState();
        bands.push_back(std::move(band));
    }
    return bands;
}

void BM_ClassifierAloneOnTheSameBands(benchmark::State& state)
{
    sbp::InitializeShiftedColorTable();
    const auto bands = renderedBands();
    const hx::Point grid(kWidth / sbp::kTileSide, kBands * (kBand / sbp::kTileSide));
    // Made and let go while the clock is stopped, as the window's are; the grids are made while
    // it runs, as the window grows its own at the first rebuild.
    std::unique_ptr<sbp::ClassifyTile> classifier;
    std::unique_ptr<sbp::LayeredBitmapEx> shown, work;
    for (auto _ : state) {
        state.PauseTiming();
        shown.reset();
        work.reset();
        classifier = std::make_unique<sbp::ClassifyTile>();
        state.ResumeTiming();
        shown = std::make_unique<sbp::LayeredBitmapEx>(grid);
        work = std::make_unique<sbp::LayeredBitmapEx>(grid);
        for (int i = 0; i < kBands; ++i) {
            sbp::ClassifyTile::Statistics statistics[2];
            hx::BitArray changed[2] = {hx::BitArray(grid), hx::BitArray(grid)};
            classifier->AnalyzeRects(*work, statistics, changed, hx::Point(0, kBand * i), hx::Point(0, 0),
                                     hx::Region(hx::Rect(0, 0, kWidth, kBand)), *bands[i], *shown, kFill);
            benchmark::DoNotOptimize(statistics);
        }
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ClassifierAloneOnTheSameBands)->Unit(benchmark::kMillisecond);

} // namespace
