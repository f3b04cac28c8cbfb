#pragma once
// Keeps a top-level window's title bar within reach on a screen barely higher than the window.
// Before its first showing Qt places a dialog without knowing the frame the window manager
// will add; on such a screen it puts the window's client area at the top edge, and the title
// bar lands above the screen, where nobody can grab it. Once the window is first exposed, and
// framed, a frame whose top or left edge lies outside the screen's available area is moved
// back inside; the window keeps its size. A child of the window, gone after that first check.
// Main thread.
//
// TitleBarsInReachOfChildWindows gives the step to every window opened as a child of a widget:
// a tray's dialogs are children of its context menu, and Qt centres a dialog over its parent, so
// one higher than the menu that popped up at the screen's top edge starts above it as well.
#include <QObject>

class QWidget;
class QWindow;

class TitleBarInReach : public QObject {
public:
    explicit TitleBarInReach(QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bringFrameInside(QWindow& native);

    QWidget& mWindow;
};

class TitleBarsInReachOfChildWindows : public QObject {
public:
    explicit TitleBarsInReachOfChildWindows(QWidget& parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
