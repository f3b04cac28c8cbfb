#pragma once
// The colour of a button's left edge as it is drawn now: a styled button that has the keyboard
// focus shows a dark one (rgb(57,58,66)), one without it its own.

#include <QColor>
#include <QImage>
#include <QPushButton>

namespace test_support {

inline QColor focusEdgeOf(QPushButton* button)
{
    return button->grab().toImage().pixelColor(0, button->height() / 2);
}

inline QColor focusedEdge()
{
    return QColor(57, 58, 66);
}

} // namespace test_support
