#pragma once
// A window node for the loopback tests, placed on its desktop with its id, rectangle, show state,
// fill colour and stacking level.

#include "applicationsharing/ShowState.h"
#include "applicationsharing/WindowProperties.h"

#include <cstdint>

namespace test_support {

template <class Node>
SmartPtr<Node> placedWindow(uint32_t id, const hx::Rect& place, service::SHOW_STATE show, uint32_t fill, int zLevel)
{
    SmartPtr<Node> node = new Node;
    service::WindowProperties& p = node->properties();
    p.mWindowId = id;
    p.mZLevel = zLevel;
    p.m_position = hx::Point(place.left, place.top);
    p.m_windowRegion = hx::Region(hx::Rect(0, 0, place.right - place.left, place.bottom - place.top));
    p.m_showState = show;
    p.m_fillColor = fill;
    return node;
}

} // namespace test_support
