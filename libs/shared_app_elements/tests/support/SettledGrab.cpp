#include "support/SettledGrab.h"

#include "private/PerformSleep.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace test_support {

namespace {

QImage ownRendering(QWidget* window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage settledGrab(QWidget* window, const std::function<bool(const QImage&)>& looksPainted)
{
    QElapsedTimer waited;
    waited.start();
    qint64 lastRepaint = 0;
    QImage previous;
    while (waited.elapsed() < 15000) {
        hx::performSleepEx(50);
        if (waited.elapsed() - lastRepaint > 1000) {
            lastRepaint = waited.elapsed();
            window->repaint();
        }
        if (window->windowHandle() && window->windowHandle()->isExposed()) {
            const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
            const bool painted = shot.size() == window->size() && looksPainted(shot);
            if (painted && shot == previous)
                return shot;
            previous = painted ? shot : QImage();
        }
        // A loaded X server may keep a mapped window black, or not report it exposed, for many
        // seconds, repaints or not: then the window's own rendering, the same pixels Qt hands the
        // server, is the picture.
        if (waited.elapsed() > 5000) {
            const QImage rendered = ownRendering(window);
            if (rendered.size() == window->size() && looksPainted(rendered))
                return rendered;
        }
    }
    return ownRendering(window);
}

} // namespace test_support
