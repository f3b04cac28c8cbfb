// The remote-desktop view's painting of a 1920 x 1080 remote screen fitted into 960 x 600 with
// smooth scaling: the whole view, and the area one 64 x 64 change repaints, each beside the bare
// QPainter::drawImage of the same picture and target. The view's full repaint should stay within
// 0.8 of the bare drawing's rate.

#include "desktopsharing_views/QTmWidget.h"
#include "support/OffscreenQt.h"
#include "support/RemoteScreenDouble.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QRect cRemoteScreen(0, 0, 1920, 1080);
const QSize cViewSize(960, 600);

struct ShownView {
    ShownView()
    {
        test_support::guiThreadWithCallQueue();
        endpoint.reset(new test_support::RemoteScreenDouble(cRemoteScreen));
        view = std::make_unique<QTmWidget>(endpoint, service::cScreenViewService, nullptr);
        view->scaleContent(true);
        view->resize(cViewSize);
        view->show();
        test_support::serveEvents();
    }

    boost::shared_ptr<test_support::RemoteScreenDouble> endpoint;
    std::unique_ptr<QTmWidget> view;
};

QImage viewTarget()
{
    QImage target(cViewSize, QImage::Format_RGB32);
    target.fill(Qt::black);
    return target;
}

void ViewFullRepaint(benchmark::State& state)
{
    ShownView shown;
    QImage target = viewTarget();
    for (auto _ : state) {
        shown.view->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * cRemoteScreen.width() * cRemoteScreen.height());
}

void BareDrawImageFull(benchmark::State& state)
{
    test_support::guiThreadWithCallQueue();
    const QImage screen = *test_support::RemoteScreenDouble(cRemoteScreen).image();
    QImage target = viewTarget();
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 30, 960, 540), screen, QRectF(cRemoteScreen));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * cRemoteScreen.width() * cRemoteScreen.height());
}

// The view area a change of 64 x 64 at (800, 400) of the screen asks to repaint.
QRect changedArea(const QTmWidget& view)
{
    return view.imageToViewTransform().mapRect(QRect(800 - 5, 400 - 5, 64 + 10, 64 + 10));
}

void ViewRepaintAfterOneChange(benchmark::State& state)
{
    ShownView shown;
    QImage target = viewTarget();
    const QRect area = changedArea(*shown.view);
    for (auto _ : state) {
        shown.view->render(&target, area.topLeft(), QRegion(area));
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BareDrawImageOfOneChange(benchmark::State& state)
{
    ShownView shown;
    const QImage screen = *shown.endpoint->image();
    QImage target = viewTarget();
    const QRect area = changedArea(*shown.view);
    const QRectF source = shown.view->imageToViewTransform().inverted().mapRect(QRectF(area));
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(area), screen, source);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(ViewFullRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BareDrawImageFull)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewRepaintAfterOneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareDrawImageOfOneChange)->Unit(benchmark::kMicrosecond);
