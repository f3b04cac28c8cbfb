#include "remote_control/MouseCursorBitmap.h"

#include "graphic/CoordinateRange.h"

namespace service {

MouseCursorBitmap& MouseCursorBitmap::instance()
{
    static MouseCursorBitmap cursor;
    return cursor;
}

hx::Rect MouseCursorBitmap::CalcMouseRect(const hx::Point& position, const remote_control::MOUSE_SHAPE_NAME&) const
{
    // The position comes from the presenting side: held in the coordinate range rather than
    // wrapping round at its far edge.
    return hx::graphic::clampedRect(position.x, position.y, int64_t{position.x} + kCursorSide,
                                    int64_t{position.y} + kCursorSide);
}

} // namespace service
