#include "support/SettledGrab.h"

#include "private/PerformSleep.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace test_support {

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
        if (!window->windowHandle() || !window->windowHandle()->isExposed())
            continue;
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        const bool painted = shot.size() == window->size() && looksPainted(shot);
        if (painted && shot == previous)
            return shot;
        previous = painted ? shot : QImage();
        // A loaded X server may keep a mapped window black for many seconds, repaints or not:
        // then the window's own rendering, the same pixels Qt hands the server, is the picture.
        if (waited.elapsed() > 5000) {
            const QImage rendered = window->grab().toImage().convertToFormat(shot.format());
            if (rendered.size() == window->size() && looksPainted(rendered))
                return rendered;
        }
    }
    return window->screen()->grabWindow(window->winId()).toImage();
}

} // namespace test_support
