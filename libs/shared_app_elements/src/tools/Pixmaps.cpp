#include "tools/Pixmaps.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QRect>
#include <QString>

namespace tools {

QPixmap scaledForScreen(const QPixmap& picture, const QSize& logicalSize, qreal ratio)
{
    QPixmap scaled = picture.scaled(logicalSize * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

void assignScaled(QLabel* label, const QPixmap* pixmap)
{
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    const QSize target = shown.isNull() ? label->size() : shown.size() / shown.devicePixelRatio();
    // an empty pixmap clears the label (scaling one only draws a warning)
    label->setPixmap(pixmap->isNull() ? *pixmap : scaledForScreen(*pixmap, target, label->devicePixelRatioF()));
}

PixmapWithNumber::PixmapWithNumber(const QPixmap& source, const QSize& size, int inset, int pointSize, int maximum)
    : mSource(source), mSize(size), mInset(inset), mPointSize(pointSize), mMaximum(maximum)
{
}

PixmapWithNumber::~PixmapWithNumber() = default;

QPixmap PixmapWithNumber::withNumber(int number) const
{
    QPixmap result = mSource.scaled(mSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (number <= 0 || result.isNull())
        return result;
    QPainter painter(&result);
    QPen pen = painter.pen();
    pen.setColor(Qt::white);
    painter.setPen(pen);
    painter.setFont(QFont(QStringLiteral("Arial"), mPointSize, 75, false));
    const QString text = number > mMaximum ? QStringLiteral("*") : QString::number(number);
    // inset on all sides and lifted by 2 pixels, so that the digits sit on the badge's optical centre
    const QRect box(QPoint(mInset, mInset - 2), QPoint(mSize.width() - mInset - 1, mSize.height() - mInset - 3));
    painter.drawText(box, Qt::AlignCenter, text);
    return result;
}

} // namespace tools
