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
        bringFrameInside(*native);
        deleteLater();
    }
    return false;
}

// Read and placed through the native window, whose frame is the window manager's as it stands:
// the widget's copy of the frame is renewed only when the window moves or resizes, and may
// still lack the frame that was added after the last such change.
void TitleBarInReach::bringFrameInside(QWindow& native)
{
    const QRect available = native.screen()->availableGeometry();
    const QRect frame = native.frameGeometry();
    const QPoint inside(qMax(frame.left(), available.left()), qMax(frame.top(), available.top()));
    if (inside != frame.topLeft())
        native.setFramePosition(inside);
}

TitleBarsInReachOfChildWindows::TitleBarsInReachOfChildWindows(QWidget& parent) : QObject(&parent)
{
    parent.installEventFilter(this);
}

// A child is polished, built whole and with its final flags, as it is first shown and before
// its show event.
bool TitleBarsInReachOfChildWindows::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::ChildPolished) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child && child->isWindow())
            new TitleBarInReach(*child);
    }
    return false;
}
