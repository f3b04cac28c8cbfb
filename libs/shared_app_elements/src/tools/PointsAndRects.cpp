#include "tools/PointsAndRects.h"

#include <cstdlib>

namespace tools {

namespace {

uint32_t pointsDistance(int from, int to)
{
    // in 64 bits: the difference of two 32-bit coordinates does not fit 32 signed bits
    return static_cast<uint32_t>(std::llabs(int64_t{to} - int64_t{from}));
}

} // namespace

QRect translate(const QRect& rect, const QPoint& by)
{
    return rect.translated(by);
}

QRect enlarge(const QRect& rect, unsigned int margin)
{
    const int m = static_cast<int>(margin);
    return rect.adjusted(-m, -m, m, m);
}

QPoint negate(const QPoint& point)
{
    return -point;
}

uint32_t manhattanDistance(const QPoint& a, const QPoint& b)
{
    return pointsDistance(a.x(), b.x()) + pointsDistance(a.y(), b.y());
}

QPoint selectNearest(const QPoint& reference, const QPoint& a, const QPoint& b)
{
    return manhattanDistance(reference, a) < manhattanDistance(reference, b) ? a : b;
}

} // namespace tools
