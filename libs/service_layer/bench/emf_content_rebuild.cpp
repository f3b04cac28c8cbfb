// A 1920 × 1080 vector window rebuilt band by band (48 rows): playing the pictures, classifying
// the bands and taking the changed tiles over, beside the tile classifier alone on bands of the
// same pixels, in the same run. Each rebuild changes the window's colour, so every tile is
// classified anew. Items are window pixels, so the rates compare directly; the goal is that the
// rebuild runs at 0.8 times the classifier's rate or more.
#include "applicationsharing/WindowTypeStore.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/Bitmap.h"
#include "mem/BitArray.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using Content = service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowEmfContent;
namespace sbp = service::bmp_processing;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBand = 48;

class BenchContent : public Content {
public:
    BenchContent() { this->m_eraseBackground = true; }
};

uint32_t benchColor(int64_t round) { return round % 2 ? 0x00336699 : 0x00996633; }

void placeContent(BenchContent& content, uint32_t color)
{
    const hx::Region shape(hx::Rect(0, 0, kWidth, kHeight));
    hx::Region covered;
    content.UpdatePaintingRegion(hx::Point(), shape, covered, shape, color,
                                 service::applicationsharing::ColorFilterZozAdapter(), true);
}

void BM_EmfContentRebuild(benchmark::State& state)
{
    SmartPtr<BenchContent> content(new BenchContent);
    service::EmfTile picture;
    picture.mEmf = new hx::Emf;
    content->OnAddEmfEvent(1, picture);
    placeContent(*content, benchColor(0));
    int64_t round = 0;
    for (auto _ : state) {
        placeContent(*content, benchColor(++round));
        content->UpdateLayeredBitmapW_Emf();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_EmfContentRebuild)->Unit(benchmark::kMillisecond);

void BM_ClassifierAloneOnTheSameBands(benchmark::State& state)
{
    const hx::Point grid(kWidth / sbp::kTileSide, (kHeight + kBand - 1) / kBand * (kBand / sbp::kTileSide));
    sbp::LayeredBitmapEx shown(grid), work(grid);
    sbp::ClassifyTile classifier;
    hx::Bitmap band(kWidth, kBand, false);
    int64_t round = 0;
    for (auto _ : state) {
        const uint32_t color = benchColor(++round);
        for (int i = 0; i * kBand < kHeight; ++i) {
            band.FillRect(hx::Rect(0, 0, kWidth, kBand), color);
            sbp::ClassifyTile::Statistics statistics[2];
            hx::BitArray changed[2] = {hx::BitArray(grid), hx::BitArray(grid)};
            classifier.AnalyzeRects(work, statistics, changed, hx::Point(0, kBand * i), hx::Point(0, 0),
                                    hx::Region(hx::Rect(0, 0, kWidth, kBand)), band, shown, color);
            benchmark::DoNotOptimize(statistics);
        }
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ClassifierAloneOnTheSameBands)->Unit(benchmark::kMillisecond);

} // namespace
