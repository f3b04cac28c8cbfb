#include "presentation/UI/WindowFitsScreen.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <utility>

WindowFitsScreen::WindowFitsScreen(QWidget& window, std::function<void()> refit)
    : QObject(&window), mWindow(window), mRefit(std::move(refit))
{
    mWindow.installEventFilter(this);
}

QSize WindowFitsScreen::roomFor(const QWidget& window)
{
    const QWindow* native = window.windowHandle();
    const QScreen* screen = native ? native->screen() : window.screen();
    const QMargins frame = native ? native->frameMargins() : QMargins();
    return screen->availableGeometry().size() - QSize(frame.left() + frame.right(), frame.top());
}

// The widget's native window exists from its first showing on; the window manager has framed
// it by the time the X server first exposes it.
bool WindowFitsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &mWindow && event->type() == QEvent::Show && mWindow.windowHandle() && !mNative) {
        mWindow.removeEventFilter(this);
        watch(*mWindow.windowHandle());
    } else if (watched == mNative && event->type() == QEvent::Expose && mNative->isExposed()) {
        mNative->removeEventFilter(this);
        refitInside();
    }
    return false;
}

void WindowFitsScreen::watch(QWindow& native)
{
    mNative = &native;
    native.installEventFilter(this);
    connect(&native, &QWindow::screenChanged, this, [this](QScreen* screen) {
        watchAvailableArea(screen);
        refitInside();
    });
    watchAvailableArea(native.screen());
}

void WindowFitsScreen::watchAvailableArea(QScreen* screen)
{
    disconnect(mAvailableArea);
    if (screen)
        mAvailableArea = connect(screen, &QScreen::availableGeometryChanged, this, [this] { refitInside(); });
}

// Placed through the native window, whose frame is the window manager's as it stands: the
// title bar and the whole client area within the available area.
void WindowFitsScreen::refitInside()
{
    mRefit();
    const QRect available = mNative->screen()->availableGeometry();
    const QRect frame = mNative->frameGeometry();
    const QMargins borders = mNative->frameMargins();
    const int lowest = available.bottom() + 1 - borders.top() - mWindow.height();
    const int rightmost = available.right() + 1 - borders.left() - borders.right() - mWindow.width();
    const QPoint inside(qMax(qMin(frame.left(), rightmost), available.left()),
                        qMax(qMin(frame.top(), lowest), available.top()));
    if (inside != frame.topLeft())
        mNative->setFramePosition(inside);
}
