#pragma once
// A remote monitor's edges are the showing peer's numbers: one beyond any desktop's reach counts
// as no monitor, so that the virtual screen's size and corner, and every pointer position moved
// by them, stay far inside the range of Qt's rectangles.

#include <cstdint>

namespace service::remote_access {

constexpr int32_t cFarthestMonitorEdge = 1 << 20;

constexpr bool withinDesktopReach(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    for (const int32_t edge : {left, top, right, bottom})
        if (edge < -cFarthestMonitorEdge || edge > cFarthestMonitorEdge)
            return false;
    return true;
}

} // namespace service::remote_access
