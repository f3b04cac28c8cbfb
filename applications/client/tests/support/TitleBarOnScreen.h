#pragma once
// A client window first shown on a test's own X display with a window manager: its title bar
// is on the screen once the manager has framed it, an entry chosen from a tray's menu, and the
// whole screen as a picture to look at.

#include "support/ViewTurns.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace test_support {

// Waits for the frame, then for the frame's top-left corner to lie within the screen's
// available area, where the title bar can be grabbed. The frame is the native window's: the
// widget's copy is renewed only when the window moves or resizes.
inline void expectTitleBarOnScreen(const QWidget& window)
{
    const QWindow* native = window.windowHandle();
    ASSERT_NE(native, nullptr) << "the window is shown";
    ASSERT_TRUE(serveUntil([&] { return native->frameGeometry() != native->geometry(); }, 5000))
        << "the window manager frames the window";
    const QRect available = window.screen()->availableGeometry();
    serveUntil([&] { return available.contains(native->frameGeometry().topLeft()); }, 3000);
    const QRect frame = native->frameGeometry();
    EXPECT_GE(frame.top(), available.top()) << "frame at " << frame.x() << "," << frame.y();
    EXPECT_GE(frame.left(), available.left()) << "frame at " << frame.x() << "," << frame.y();
}

// Chooses the entry as a person does in a tray's menu: the menu pops up at the screen's top
// right corner, where the tray sits, and closes before its entry acts.
inline void chooseFromMenuAtTheTopRight(QMenu& menu, QAction& entry)
{
    menu.popup(menu.screen()->availableGeometry().topRight());
    serveUntil([&] { return menu.windowHandle() && menu.windowHandle()->isExposed(); }, 3000);
    menu.hide();
    entry.trigger();
    serveTurns();
}

inline QImage wholeScreen(const QWidget& window)
{
    serveTurns(200);
    return window.screen()->grabWindow(0).toImage();
}

} // namespace test_support
