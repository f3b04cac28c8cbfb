#pragma once
// The picture of the remote pointer, made once per process. The window manager's painting
// asks it which area of the desktop a pointer at a given place and shape covers, so that the
// viewer repaints that area when the pointer moves.

#include "graphic/Geometry.h"
#include "remote_access/RemoteControlActions.h"

namespace service {

class MouseCursorBitmap {
public:
    // Every shape is drawn within one square of this many pixels.
    static constexpr int kCursorSide = 32;

    // Made on first use, kept until the process ends.
    static MouseCursorBitmap& instance();

    // From `position` to `position` plus the cursor picture's width and height.
    hx::Rect CalcMouseRect(const hx::Point& position, const remote_control::MOUSE_SHAPE_NAME& shape) const;

private:
    MouseCursorBitmap() = default;
};

} // namespace service
