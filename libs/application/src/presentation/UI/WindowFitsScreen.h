#pragma once
// Keeps a window of a designed size within reach on a scaled desktop of a small screen, where
// its title bar and client area reach beyond the screen's available area. The window asks
// roomFor() for the size it may have and fits itself in its refit; the helper calls the refit
// when that room may have changed: once the window is first exposed (and framed), when it moves
// to another screen and when its screen's available area changes. After each refit the frame
// is moved so that the title bar and the client area lie within the available area; only the
// frame's lower border, which holds nothing to reach, may stay below it. A window of a fixed size
// passes a refit that does nothing and is only moved. A child of the window. Main thread.
#include <QMetaObject>
#include <QObject>
#include <QSize>

#include <functional>

class QScreen;
class QWidget;
class QWindow;

class WindowFitsScreen : public QObject {
public:
    WindowFitsScreen(QWidget& window, std::function<void()> refit);

    // The size the window's client area may have: the available size less the frame's side
    // borders and title bar, which are not known before the window is framed.
    static QSize roomFor(const QWidget& window);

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
