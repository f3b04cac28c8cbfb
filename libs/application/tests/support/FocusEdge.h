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

// How many columns from the left the edge takes at the button's middle height: the focus edge
// takes the place of the one-pixel grey edge at the same width.
inline int focusEdgeWidthOf(QPushButton* button)
{
    const QImage drawn = button->grab().toImage();
    const int middle = button->height() / 2;
    int width = 0;
    while (width < drawn.width() && drawn.pixelColor(width, middle) == drawn.pixelColor(0, middle))
        ++width;
    return width;
}

} // namespace test_support
