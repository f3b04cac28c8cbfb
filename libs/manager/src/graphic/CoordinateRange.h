#pragma once
// Edges worked out 64 bits wide and brought back into the 32-bit coordinate range, so that
// far positions and offsets never wrap around.

#include "graphic/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace hx::graphic {

inline int32_t clampToCoordinate(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

inline Rect clampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    return Rect(clampToCoordinate(left), clampToCoordinate(top), clampToCoordinate(right), clampToCoordinate(bottom));
}

inline Rect movedRect(const Rect& r, int64_t dx, int64_t dy)
{
    return clampedRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

// The point when both coordinates lie in (-2^31, 2^31): its negation fits as well.
inline std::optional<Point> pointInRange(int64_t x, int64_t y)
{
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    if (x < -limit || x > limit || y < -limit || y > limit)
        return std::nullopt;
    return Point(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

} // namespace hx::graphic
