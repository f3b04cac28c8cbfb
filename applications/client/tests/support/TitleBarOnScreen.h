#pragma once
// A client window first shown on a test's own X display with a window manager: its title bar
// is on the screen once the manager has framed it, and the whole screen as a picture to look at.

#include "support/ViewTurns.h"

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace test_support {

// Waits for the frame, then for the frame's top-left corner to lie within the screen's
// available area, where the title bar can be grabbed.
inline void expectTitleBarOnScreen(const QWidget& window)
{
    ASSERT_TRUE(serveUntil([&] { return window.frameGeometry() != window.geometry(); }, 5000))
        << "the window manager frames the window";
    const QRect available = window.screen()->availableGeometry();
    serveUntil([&] { return available.contains(window.frameGeometry().topLeft()); }, 3000);
    const QRect frame = window.frameGeometry();
    EXPECT_GE(frame.top(), available.top()) << "frame at " << frame.x() << "," << frame.y();
    EXPECT_GE(frame.left(), available.left()) << "frame at " << frame.x() << "," << frame.y();
}

inline QImage wholeScreen(const QWidget& window)
{
    serveTurns(200);
    return window.screen()->grabWindow(0).toImage();
}

} // namespace test_support
