#include "presentation/chat/ButtonWithChatCounter.h"

#include "tools/Pixmaps.h"

#include <QPainter>

ButtonWithChatCounter::ButtonWithChatCounter(QWidget* parent) : QPushButton(parent) {}

ButtonWithChatCounter::ButtonWithChatCounter(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void ButtonWithChatCounter::setChatCount(int count)
{
    if (count == 0) {
        mCounterPixmap = QPixmap();
    } else {
        const tools::PixmapWithNumber badge(QPixmap(mPixmapPath), QSize(20, 20), 4, 8, 99);
        mCounterPixmap = badge.withNumber(count);
    }
    update();
}

QSize ButtonWithChatCounter::sizeHint() const
{
    return mCounterPixmap.isNull() ? QSize(0, 0) : mCounterPixmap.size();
}

void ButtonWithChatCounter::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (mCounterPixmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(width() - mCounterPixmap.width() - 10, height() / 2 - mCounterPixmap.height() / 2,
                       mCounterPixmap);
}
