#pragma once
// Where a window node lies on the desktop in a pass, and the colour filter it is seen through.
// Every node's position is taken in the root's coordinate system: each pass hands the same
// offset to every child, so a nested window lands at the same place in all layers.

#include "applicationsharing/ColorFilterZozAdapter.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "graphic/CoordinateRange.h"
#include "graphic/Region.h"

namespace service {

struct WindowNodePlace {
    // offset + the node's position, held in the coordinate range.
    hx::Point position;
    // The node's shape at `position`.
    hx::Region area;

    WindowNodePlace(const WindowProperties& properties, const hx::Point& offset)
        : position(hx::graphic::clampToCoordinate(int64_t{offset.x} + properties.m_position.x),
                   hx::graphic::clampToCoordinate(int64_t{offset.y} + properties.m_position.y)),
          area(properties.m_windowRegion)
    {
        area.OffsetRgn(position);
    }
};

// The node's own filter followed by the one handed down by its parent.
inline applicationsharing::ColorFilterZozAdapter combinedWindowFilter(const WindowProperties& properties,
                                                                      const hx::ColorFilter& parentFilter)
{
    applicationsharing::ColorFilterZozAdapter combined(static_cast<const hx::ColorFilter&>(properties.m_colorFilter));
    combined.AssignCombination(parentFilter);
    return combined;
}

} // namespace service
