#include "graphic/Geometry.h"

#include "graphic/GeometryMath.h"
#include "log/FullLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace hx {
namespace {

using geometry::clampToInt32;
using geometry::snapDown;
using geometry::snapUp;

// Texts of points and rectangles are formatted into a buffer of this size.
constexpr size_t kTextBufferSize = 512;

int32_t truncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), double{geometry::kCoordMin}, double{geometry::kCoordMax}));
}

// Rounds both ends of one direction to multiples of `step`; `outward` rounds the low end down
// and the high end up, otherwise the other way round.
void snapSpan(int32_t& low, int32_t& high, int32_t step, bool outward)
{
    if (step < 1)
        return;
    low = clampToInt32(outward ? snapDown(low, step) : snapUp(low, step));
    high = clampToInt32(outward ? snapUp(high, step) : snapDown(high, step));
}

} // namespace

std::string Point::toString() const
{
    char text[kTextBufferSize];
    std::snprintf(text, sizeof text, "    x: %i, y: %i", x, y);
    return text;
}

std::ostream& operator<<(std::ostream& out, const Point& point) { return out << point.toString(); }

Rect::Rect(const CGRect& rect)
    : left(truncateToInt32(rect.origin.x)), top(truncateToInt32(rect.origin.y)),
      right(truncateToInt32(rect.origin.x + rect.size.width)),
      bottom(truncateToInt32(rect.origin.y + rect.size.height))
{
}

void Rect::asRect(Rect& out, const CGRect& rect) { out = Rect(rect); }

void Rect::ConvertToCGRect(CGRect& out, const Rect& rect) { out = ConvertToCGRect(rect); }

CGRect Rect::ConvertToCGRect(const Rect& rect)
{
    CGRect out;
    out.origin.x = rect.left;
    out.origin.y = rect.top;
    out.size.width = static_cast<double>(int64_t{rect.right} - rect.left);
    out.size.height = static_cast<double>(int64_t{rect.bottom} - rect.top);
    return out;
}

Rect Rect::intersection(const Rect& other) const
{
    const Rect common{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                      std::min(bottom, other.bottom)};
    return common.isEmpty() ? Rect{} : common;
}

Rect Rect::boundingRect(const Rect& other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    return Rect{std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
}

Rect Rect::Snap(const Point& grid) const
{
    Rect snapped = *this;
    snapSpan(snapped.left, snapped.right, grid.x, true);
    snapSpan(snapped.top, snapped.bottom, grid.y, true);
    return snapped;
}

Rect Rect::SnapMin(const Point& grid) const
{
    Rect snapped = *this;
    snapSpan(snapped.left, snapped.right, grid.x, false);
    snapSpan(snapped.top, snapped.bottom, grid.y, false);
    return snapped;
}

int Rect::Derivation(const Rect& other) const
{
    // Two areas of up to 2^64 each: the sum and the scaled overlap need more than 64 bits.
    const unsigned __int128 total = static_cast<unsigned __int128>(area()) + other.area();
    if (total == 0)
        return 0;
    return static_cast<int>(200 * static_cast<unsigned __int128>(intersection(other).area()) / total);
}

Rect Rect::AssignSubtractArea(int area, bool fromLeft)
{
    if (isEmpty())
        return Rect{};
    // A negative area takes nothing (as unsigned it would wrap to almost everything); 64 bits
    // keep the rounding sum from wrapping.
    const uint64_t rows = static_cast<uint64_t>(height());
    const uint64_t wanted = (static_cast<uint64_t>(std::max(area, 0)) + rows / 2) / rows;
    const int32_t columns = static_cast<int32_t>(std::min<uint64_t>(wanted, static_cast<uint64_t>(width())));
    Rect cut = *this;
    if (fromLeft) {
        cut.right = static_cast<int32_t>(int64_t{left} + columns);
        left = cut.right;
    } else {
        cut.left = static_cast<int32_t>(int64_t{right} - columns);
        right = cut.left;
    }
    return cut;
}

std::string Rect::toString() const
{
    char text[kTextBufferSize];
    std::snprintf(text, sizeof text, "    rect: %s, %lldx%lld", Point(left, top).toString().c_str(),
                  static_cast<long long>(width()), static_cast<long long>(height()));
    return text;
}

std::ostream& operator<<(std::ostream& out, const Rect& rect) { return out << rect.toString(); }

std::ostream& operator<<(std::ostream& out, const Rectlist& rects)
{
    for (const Rect& rect : rects)
        tab(out) << rect << "\n";
    return out;
}

void RelativeCorner::Set(X_Pos x, int32_t xShareValue, int32_t xOffsetValue, Y_Pos y, int32_t yShareValue,
                         int32_t yOffsetValue)
{
    xPos = x;
    yPos = y;
    xShare = xShareValue;
    yShare = yShareValue;
    xOffset = xOffsetValue;
    yOffset = yOffsetValue;
}

Point RelativeCorner::Absolute(const Rect& rect) const
{
    const int64_t x = int64_t{xPos != Left ? rect.right : rect.left} + rect.width() * xShare / 10000 + xOffset;
    const int64_t y = int64_t{yPos != Top ? rect.bottom : rect.top} + rect.height() * yShare / 10000 + yOffset;
    return Point(clampToInt32(x), clampToInt32(y));
}

uint64_t Rectlist::Area() const
{
    uint64_t total = 0;
    for (const Rect& rect : *this)
        total = geometry::saturatingAdd(total, rect.area());
    return total;
}

} // namespace hx
