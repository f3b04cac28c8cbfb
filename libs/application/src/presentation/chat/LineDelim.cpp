/*
 * Turns a vertical drag on a thin strip into signalled offsets, measured from the press, and
 * resets itself before it signals the release.
 */
#include "presentation/chat/LineDelim.h"

#include "presentation/chat/StyledBackground.h"

#include <QMouseEvent>

#include <cmath>

namespace {

int delimGlobalY(const QMouseEvent* event) { return static_cast<int>(std::lround(event->screenPos().y())); }

} // namespace

LineDelim::LineDelim(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(10);
    setCursor(Qt::SplitVCursor);
}

void LineDelim::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    mPressY = delimGlobalY(event);
}

void LineDelim::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Measured from the press, not the last move: pressed at 500, now at 480, gives 20.
    mOffset = mPressY - delimGlobalY(event);
    Q_EMIT emitOffset(mOffset);
}

void LineDelim::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    mOffset = 0;
    mPressY = 0;
    Q_EMIT initSig();
}

void LineDelim::paintEvent(QPaintEvent*)
{
    chat_display::paintStyledBackground(this);
}
