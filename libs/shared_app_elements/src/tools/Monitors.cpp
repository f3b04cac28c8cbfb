#include "tools/Monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdint>

namespace tools {

namespace {

int64_t monitorsSharedArea(const QRect& a, const QRect& b)
{
    const QRect shared = a.intersected(b);
    return shared.isEmpty() ? 0 : int64_t{shared.width()} * shared.height();
}

} // namespace

std::vector<QRect> monitors()
{
    std::vector<QRect> result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back(screen->geometry());
    return result;
}

QRegion monitorRgn()
{
    QRegion result;
    for (const QRect& monitor : monitors())
        result += monitor;
    return result;
}

QRect virtualScreen()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry() : QRect();
}

int showingMonitorOf(const QWidget* widget)
{
    // The widget's own origin in global coordinates: mapping its position (which is relative to
    // its parent, or already global for a window) would count that offset twice.
    const QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const std::vector<QRect> all = monitors();
    int best = 0;
    for (int j = 0; j < static_cast<int>(all.size()); ++j)
        if (monitorsSharedArea(all[j], shown) >= monitorsSharedArea(all[best], shown))
            best = j;
    return best;
}

void showFullScreenOn(int index, QWidget* widget)
{
    const std::vector<QRect> all = monitors();
    if (index < 0 || index >= static_cast<int>(all.size()))
        return;
    widget->showFullScreen();
    widget->setGeometry(all[index]);
}

void bringToFront(QWidget* widget)
{
    widget->showNormal();
    widget->raise();
    widget->activateWindow();
}

} // namespace tools
