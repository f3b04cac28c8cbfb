#include "presentation/UI/TitleBarInReach.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

TitleBarInReach::TitleBarInReach(QWidget& window) : QObject(&window), mWindow(window)
{
    mWindow.installEventFilter(this);
}

// The widget's native window exists from its first showing on; the window manager has framed
// it by the time the X server first exposes it.
bool TitleBarInReach::eventFilter(QObject* watched, QEvent* event)
{
    QWindow* native = mWindow.windowHandle();
    if (watched == &mWindow && event->type() == QEvent::Show && native) {
        mWindow.removeEventFilter(this);
        native->installEventFilter(this);
    } else if (watched == native && event->type() == QEvent::Expose && native->isExposed()) {
        native->removeEventFilter(this);
        bringFrameInside();
        deleteLater();
    }
    return false;
}

// A shown top-level's move() places its frame.
void TitleBarInReach::bringFrameInside()
{
    const QRect available = mWindow.screen()->availableGeometry();
    const QRect frame = mWindow.frameGeometry();
    const QPoint inside(qMax(frame.left(), available.left()), qMax(frame.top(), available.top()));
    if (inside != frame.topLeft())
        mWindow.move(inside);
}
