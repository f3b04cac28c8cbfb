#pragma once
// Screenshots of the dialog tests that run on an X display of their own: a window as the X
// server shows it, saved beside the test program under "dialog_screenshots", and the colour
// checks made on it.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <cstdlib>

namespace window_shots {

inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline QImage screenshot(QWidget& window, const char* name)
{
    window.raise();
    window.activateWindow();
    settle();
    QThread::msleep(300);
    settle();
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QString folder = QCoreApplication::applicationDirPath() + "/dialog_screenshots";
    QDir().mkpath(folder);
    shot.save(folder + "/" + name);
    return shot;
}

inline bool near(const QColor& seen, const QColor& expected, int tolerance = 3)
{
    return std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance
        && std::abs(seen.blue() - expected.blue()) <= tolerance;
}

inline int count(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 3)
{
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            found += near(image.pixelColor(x, y), colour, tolerance);
    return found;
}

} // namespace window_shots
