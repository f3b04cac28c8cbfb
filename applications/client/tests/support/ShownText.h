#pragma once
// How much of a one-line, left-aligned label's text a person does not see: the pixels of the
// text's advance that reach past the label's right edge or past that of a parent that clips it.
// (The ink the font metrics report can lie a pixel or two beyond what is drawn; the advance
// does not.)

#include <QFontMetrics>
#include <QLabel>
#include <QRect>

#include <algorithm>

namespace test_support {

inline int hiddenTextPixels(const QLabel& label)
{
    const int textEnd = label.contentsRect().left() + label.fontMetrics().horizontalAdvance(label.text());
    QRect visible = label.rect();
    for (const QWidget* parent = label.parentWidget(); parent; parent = parent->parentWidget())
        visible &= QRect(label.mapFrom(parent, QPoint(0, 0)), parent->size());
    return std::max(0, textEnd - (visible.right() + 1));
}

} // namespace test_support
