#include "support/RemoteScreenDouble.h"

#include <QCoreApplication>

#include <chrono>

namespace test_support {

bool serveEventsUntil(const boost::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void serveEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QRgb remoteScreenPixel(int x, int y)
{
    return qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4 | (y >> 8)) & 0xff);
}

RemoteScreenDouble::RemoteScreenDouble(const QRect& screen)
{
    setGeometry(screen, QRegion(screen));
}

void RemoteScreenDouble::setGeometry(const QRect& screen, const QRegion& monitors)
{
    mScreen = screen;
    mMonitors = monitors;
    if (screen.isEmpty()) {
        mImage.reset();
        return;
    }
    mImage.reset(new QImage(screen.size(), QImage::Format_RGB32));
    for (int y = 0; y < screen.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(mImage->scanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            line[x] = remoteScreenPixel(x, y);
    }
}

void RemoteScreenDouble::emitGeometryChanged()
{
    mOwnThread.run([this] { geometryChangedSignal(); });
}

void RemoteScreenDouble::emitSurfaceChanged(const QRect& r)
{
    mOwnThread.run([this, r] { surfaceChangedSignal(r); });
}

void RemoteScreenDouble::emitPointer(const MouseAction& report)
{
    mOwnThread.run([this, report] { getMouseEvent()(report); });
}

} // namespace test_support
