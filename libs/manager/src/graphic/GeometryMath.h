#pragma once
// Integer helpers of the geometry code: products and sums are taken 64 bits wide and narrowed
// back to 32-bit coordinates by saturation, so that huge rectangles never wrap around.

#include <cstdint>
#include <limits>

namespace hx::geometry {

constexpr int32_t kCoordMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kCoordMax = std::numeric_limits<int32_t>::max();
// Regions keep one spare value below their coordinates (see Region).
constexpr int32_t kRegionCoordMin = kCoordMin + 1;

constexpr int32_t clampToInt32(int64_t value, int32_t low = kCoordMin)
{
    return value < low ? low : value > kCoordMax ? kCoordMax : static_cast<int32_t>(value);
}

// Rounds towards minus infinity; divisor > 0.
constexpr int64_t floorDiv(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Rounds towards plus infinity; divisor > 0.
constexpr int64_t ceilDiv(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    return (value % divisor != 0 && value > 0) ? quotient + 1 : quotient;
}

// Multiples of `step` (> 0) at or below, and at or above, a value.
constexpr int64_t snapDown(int64_t value, int64_t step) { return floorDiv(value, step) * step; }
constexpr int64_t snapUp(int64_t value, int64_t step) { return ceilDiv(value, step) * step; }

constexpr uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

} // namespace hx::geometry
