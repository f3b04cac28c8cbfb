#include "remote_access/RemoteControlActions.h"

namespace service::remote_control {

#define MOUSE_SHAPE_ENTRY(shape) {static_cast<int32_t>(shape), #shape}

const hx::EnumNames& enumNames(MOUSE_SHAPE_NAME)
{
    static const hx::EnumNames names(
        "MOUSE_SHAPE_NAME",
        {MOUSE_SHAPE_ENTRY(QX_ARROW), MOUSE_SHAPE_ENTRY(QX_IBEAM), MOUSE_SHAPE_ENTRY(QX_WAIT),
         MOUSE_SHAPE_ENTRY(QX_CROSS), MOUSE_SHAPE_ENTRY(QX_UPARROW), MOUSE_SHAPE_ENTRY(QX_SIZEALL),
         MOUSE_SHAPE_ENTRY(QX_APPSTARTING), MOUSE_SHAPE_ENTRY(QX_SIZENWSE), MOUSE_SHAPE_ENTRY(QX_SIZENESW),
         MOUSE_SHAPE_ENTRY(QX_SIZEWE), MOUSE_SHAPE_ENTRY(QX_SIZENS), MOUSE_SHAPE_ENTRY(QX_SIZE),
         MOUSE_SHAPE_ENTRY(QX_ICON), MOUSE_SHAPE_ENTRY(QX_HAND), MOUSE_SHAPE_ENTRY(QX_HELP),
         MOUSE_SHAPE_ENTRY(QX_NONE)});
    return names;
}

#undef MOUSE_SHAPE_ENTRY

MouseAction::MouseAction() : mCreated(hx::time::DateTime::Current()) {}

MouseAction::MouseAction(MODIFIERS flags, const hx::Point& position, int wheel)
    : mFlags(flags), mPosition(position), mWheel(wheel), mCreated(hx::time::DateTime::Current())
{
}

bool MouseAction::equals(const MouseAction& other) const
{
    return mFlags == other.mFlags && mWheel == other.mWheel && mPosition == other.mPosition;
}

} // namespace service::remote_control
