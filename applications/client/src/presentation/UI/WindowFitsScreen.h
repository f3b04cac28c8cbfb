#pragma once
// Keeps a window of a designed height within reach on a scaled desktop of a small screen, where
// its title bar and client area reach below the screen's available area. The window asks
// roomFor() for the height it may have and fits itself in its refit; the helper calls the refit
// when that room may have changed: once the window is first exposed (and framed), when it moves
// to another screen and when its screen's available area changes. After each refit the frame
// is moved so that the title bar and the client area lie within the available area; only the
// frame's lower border, which holds nothing to reach, may stay below it. A child of the window.
// Main thread.
#include <QMetaObject>
#include <QObject>

#include <functional>

class QScreen;
class QWidget;
class QWindow;

class WindowFitsScreen : public QObject {
public:
    WindowFitsScreen(QWidget& window, std::function<void()> refit);

    // The height the window's client area may have: the available height less the title bar's,
    // which is not known before the window is framed.
    static int roomFor(const QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWindow& native);
    void watchAvailableArea(QScreen* screen);
    void refitInside();

    QWidget& mWindow;
    std::function<void()> mRefit;
    QWindow* mNative = nullptr;
    QMetaObject::Connection mAvailableArea;
};
