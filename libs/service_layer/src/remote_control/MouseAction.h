#pragma once
// One report of the remote pointer: where it is on the remote virtual screen and which cursor
// shape it shows there. The viewer's painting only reads these two.

#include "graphic/Geometry.h"

#include <cstdint>

namespace service::remote_control {

enum MOUSE_SHAPE_NAME : int32_t {
    QX_ARROW = 0,
    QX_IBEAM = 1,
    QX_WAIT = 2,
    QX_CROSS = 3,
    QX_UPARROW = 4,
    QX_SIZEALL = 5,
    QX_APPSTARTING = 6,
    QX_SIZENWSE = 7,
    QX_SIZENESW = 8,
    QX_SIZEWE = 9,
    QX_SIZENS = 10,
    QX_SIZE = 11,
    QX_ICON = 12,
    QX_HAND = 13,
    QX_HELP = 14,
    // No pointer to show.
    QX_NONE = 15
};

class MouseAction {
public:
    MouseAction() = default;
    MouseAction(const hx::Point& position, MOUSE_SHAPE_NAME shape) : mPosition(position), mShape(shape) {}

    const hx::Point& position() const { return mPosition; }
    MOUSE_SHAPE_NAME shape() const { return mShape; }

private:
    hx::Point mPosition;
    MOUSE_SHAPE_NAME mShape = QX_NONE;
};

} // namespace service::remote_control
