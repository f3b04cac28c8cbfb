#include "presentation/UI/DimmingEffect.h"

#include <QPainter>
#include <QWidget>

DimmingEffect::DimmingEffect(QWidget* dimmed) : QGraphicsOpacityEffect(dimmed), mDimmed(dimmed)
{
    setOpacity(cOpacity);
}

void DimmingEffect::draw(QPainter* painter)
{
    // A window has nothing beneath it: it fades towards its own background.
    const QWidget* beneath = mDimmed->isWindow() ? mDimmed : mDimmed->parentWidget();
    painter->fillRect(sourceBoundingRect(Qt::LogicalCoordinates), beneath->palette().brush(beneath->backgroundRole()));
    QGraphicsOpacityEffect::draw(painter);
}
