#include "presentation/UI/WholePixelFrame.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// The rectangle's corners moved to the nearest device pixel's corner, in the painter's own
// coordinates.
QRectF onDevicePixels(const QPainter& painter, const QRect& rect)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRectF device = toDevice.mapRect(QRectF(rect));
    const QRectF whole(QPointF(std::round(device.left()), std::round(device.top())),
                       QPointF(std::round(device.right()), std::round(device.bottom())));
    return toDevice.inverted().mapRect(whole);
}

} // namespace

WholePixelFrame::WholePixelFrame(QWidget* parent) : QFrame(parent) {}

// Scaled without smoothing onto a rectangle of whole device pixels, at least as wide and high as
// the picture at any scale of 1 or more, every point of the picture takes one device pixel or
// more.
void WholePixelFrame::paintEvent(QPaintEvent*)
{
    QImage points(size(), QImage::Format_ARGB32_Premultiplied);
    points.fill(Qt::transparent);
    {
        QPainter onPoints(&points);
        drawFrame(&onPoints);
    }
    QPainter painter(this);
    painter.drawImage(onDevicePixels(painter, rect()), points);
}
