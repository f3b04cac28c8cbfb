/*
 * Caches a badge picture whenever the count is set and paints it over the ordinary push button,
 * with the same number put into words for screen readers.
 */
#include "presentation/chat/ButtonWithChatCounter.h"

#include "tools/Pixmaps.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

// What the badge shows, in words a screen reader can say; the number is given whole.
QString unreadPostingsText(int count)
{
    // The empty text also clears the description left by an earlier count.
    if (count == 0)
        return QString();
    if (count == 1)
        return QCoreApplication::translate("ButtonWithChatCounter", "1 ungelesene Nachricht");
    return QCoreApplication::translate("ButtonWithChatCounter", "%1 ungelesene Nachrichten").arg(count);
}

} // namespace

ButtonWithChatCounter::ButtonWithChatCounter(QWidget* parent) : QPushButton(parent) {}

ButtonWithChatCounter::ButtonWithChatCounter(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void ButtonWithChatCounter::setChatCount(int count)
{
    if (count == 0) {
        mCounterPixmap = QPixmap();
    } else {
        // The background is read from mPixmapPath at each count above, so the path has to be set
        // before.
        const tools::PixmapWithNumber badge(QPixmap(mPixmapPath), QSize(20, 20), 4, 8, 99);
        mCounterPixmap = badge.withNumber(count);
    }
    // The badge is only painted: the button's description carries the number.
    setAccessibleDescription(unreadPostingsText(count));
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
    // On a button of 200 x 40 a 20 x 20 badge lands at x = 170, y = 10.
    painter.drawPixmap(width() - mCounterPixmap.width() - 10, height() / 2 - mCounterPixmap.height() / 2,
                       mCounterPixmap);
}
