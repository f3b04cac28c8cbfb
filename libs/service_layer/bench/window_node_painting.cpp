// A 1920 × 1080 desktop of 1, 100 and 1000 overlapping opaque windows: the painting pass with
// the painting of the window tree into the desktop bitmap, the painting pass alone, and
// QPainter::fillRect of the same rectangles back to front into a QImage. Items are desktop
// pixels, so the rates compare directly.
#include "applicationsharing/WindowTypeStore.h"
#include "graphic/Bitmap.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Node = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowNode;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const hx::Rect kDesktop(0, 0, kWidth, kHeight);

struct Window {
    hx::Rect place;
    uint32_t color;
};

// The windows front-most first, the same for every run.
std::vector<Window> windows(int count)
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> width(160, 900), height(120, 700), color(0, 0xFFFFFF);
    std::vector<Window> out;
    for (int i = 0; i < count; ++i) {
        const int w = width(random), h = height(random);
        const int x = std::uniform_int_distribution<int>(-w / 4, kWidth - w * 3 / 4)(random);
        const int y = std::uniform_int_distribution<int>(-h / 4, kHeight - h * 3 / 4)(random);
        out.push_back({hx::Rect(x, y, x + w, y + h), static_cast<uint32_t>(color(random))});
    }
    return out;
}

SmartPtr<Node> windowNode(const hx::Rect& place, uint32_t color)
{
    SmartPtr<Node> node = new Node;
    service::WindowProperties& p = node->properties();
    p.m_position = hx::Point(place.left, place.top);
    p.m_windowRegion = hx::Region(hx::Rect(0, 0, place.right - place.left, place.bottom - place.top));
    p.m_showState = service::SHOW_STATE::SHOW_SHAPE;
    p.m_fillColor = color;
    return node;
}

// The desktop's root with the windows as its children, connected to a painting collector.
struct Desktop {
    SmartPtr<Node> root = windowNode(kDesktop, 0x404040);
    SmartPtr<service::ExportInterface::ChangeCollector> collector = new service::ExportInterface::ChangeCollector;
    SmartPtr<service::ExportInterface::IsValid> valid = new service::ExportInterface::IsValid;
    service::ExportInterface layer{collector.get(), valid};
    hx::Region desktop{kDesktop};

    explicit Desktop(int count)
    {
        for (const Window& w : windows(count))
            root->children().push_back(windowNode(w.place, w.color));
        root->ConnectPaintingEvents(layer);
    }
    void pass()
    {
        hx::Region covered;
        root->UpdatePaintingRegion(hx::Point(), root->properties().m_windowRegion, covered, desktop, 0,
                                   service::applicationsharing::ColorFilterZozAdapter(), true);
        collector->Reset();
    }
};

void setPixels(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

void BM_PaintingPassAndPaint(benchmark::State& state)
{
    Desktop desktop(static_cast<int>(state.range(0)));
    hx::Bitmap target(kWidth, kHeight, false);
    for (auto _ : state) {
        desktop.pass();
        desktop.root->Paint(target, false);
        benchmark::DoNotOptimize(target.pixels());
    }
    setPixels(state);
}
BENCHMARK(BM_PaintingPassAndPaint)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PaintingPassAlone(benchmark::State& state)
{
    Desktop desktop(static_cast<int>(state.range(0)));
    for (auto _ : state)
        desktop.pass();
    setPixels(state);
}
BENCHMARK(BM_PaintingPassAlone)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_QPainterFillRectBackToFront(benchmark::State& state)
{
    const std::vector<Window> front = windows(static_cast<int>(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(0, 0, kWidth, kHeight, QColor::fromRgb(0x404040));
        for (auto w = front.rbegin(); w != front.rend(); ++w) {
            const hx::Rect& r = w->place;
            painter.fillRect(r.left, r.top, r.right - r.left, r.bottom - r.top, QColor::fromRgb(w->color));
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    setPixels(state);
}
BENCHMARK(BM_QPainterFillRectBackToFront)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
