#pragma once
// Rectangle and point arithmetic of the remote-desktop view.

#include <QPoint>
#include <QRect>

#include <cstdint>

namespace tools {

// All four edges moved by the point.
QRect translate(const QRect& rect, const QPoint& by);
// Left and top decreased, right and bottom increased by the margin.
QRect enlarge(const QRect& rect, unsigned int margin);
QPoint negate(const QPoint& point);
// |dx| + |dy|, as the 32-bit unsigned sum, so that far points still compare.
uint32_t manhattanDistance(const QPoint& a, const QPoint& b);
// The candidate nearer to the reference; a only when strictly nearer, so a tie gives b.
QPoint selectNearest(const QPoint& reference, const QPoint& a, const QPoint& b);

} // namespace tools
