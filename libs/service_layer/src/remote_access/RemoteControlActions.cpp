#include "remote_access/RemoteControlActions.h"

#include <ios>
#include <ostream>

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

#define MODIFIERS_ENTRY(flag) {static_cast<int32_t>(flag), #flag}

const hx::EnumNames& enumNames(MODIFIERS)
{
    static const hx::EnumNames names(
        "MODIFIERS",
        {MODIFIERS_ENTRY(rfbNone), MODIFIERS_ENTRY(rfbButton1MaskUp), MODIFIERS_ENTRY(rfbButton2MaskUp),
         MODIFIERS_ENTRY(rfbButton3MaskUp), MODIFIERS_ENTRY(rfbButton4MaskUp), MODIFIERS_ENTRY(rfbButton1MaskDown),
         MODIFIERS_ENTRY(rfbButton2MaskDown), MODIFIERS_ENTRY(rfbButton3MaskDown),
         MODIFIERS_ENTRY(rfbButton4MaskDown), MODIFIERS_ENTRY(rfbLShift), MODIFIERS_ENTRY(rfbLAlt),
         MODIFIERS_ENTRY(rfbLControl), MODIFIERS_ENTRY(rfbLSuper), MODIFIERS_ENTRY(rfbLHyper),
         MODIFIERS_ENTRY(rfbLMeta), MODIFIERS_ENTRY(rfbRShift), MODIFIERS_ENTRY(rfbRAlt),
         MODIFIERS_ENTRY(rfbRControl), MODIFIERS_ENTRY(rfbRSuper), MODIFIERS_ENTRY(rfbRHyper),
         MODIFIERS_ENTRY(rfbRMeta), MODIFIERS_ENTRY(rfbCapsLock), MODIFIERS_ENTRY(rfbShiftLock),
         MODIFIERS_ENTRY(rfbKeyPressed), MODIFIERS_ENTRY(rfbKeyReleased), MODIFIERS_ENTRY(rfbKeyExtended),
         MODIFIERS_ENTRY(rfbKeyBlocked), MODIFIERS_ENTRY(rfbKeyFromMelko), MODIFIERS_ENTRY(rfbKeyFlags),
         MODIFIERS_ENTRY(rfbMouseUpFlags), MODIFIERS_ENTRY(rfbMouseDownFlags), MODIFIERS_ENTRY(rfbMouseFlags)});
    return names;
}

#undef MODIFIERS_ENTRY

MouseAction::MouseAction() : mCreated(hx::time::DateTime::Current()) {}

MouseAction::MouseAction(MODIFIERS flags, const hx::Point& position, int wheel)
    : mFlags(flags), mPosition(position), mWheel(wheel), mCreated(hx::time::DateTime::Current())
{
}

MouseAction::MouseAction(MODIFIERS flags, const hx::Point& position, int wheel, MOUSE_SHAPE_NAME shape,
                         bool synthetic)
    : mFlags(flags), mPosition(position), mWheel(wheel), mShape(shape), mSynthetic(synthetic),
      mCreated(hx::time::DateTime::Current())
{
}

void MouseAction::update(MODIFIERS flags, const hx::Point& position, int wheel, MOUSE_SHAPE_NAME shape,
                         bool synthetic)
{
    mFlags = flags;
    mPosition = position;
    mWheel = wheel;
    mShape = shape;
    mSynthetic = synthetic;
}

bool MouseAction::equals(const MouseAction& other) const
{
    return mFlags == other.mFlags && mWheel == other.mWheel && mPosition == other.mPosition;
}

std::ostream& operator<<(std::ostream& os, const MouseAction& action)
{
    const hx::time::DateTime now = hx::time::DateTime::Current();
    const hx::time::DateTime& created = action.getCreationTime();
    const int64_t ageMs = (now.seconds - created.seconds) * 1000 +
                          (int64_t{now.milliseconds} - int64_t{created.milliseconds});
    return os << "Pos: " << action.position() << " Modifier: " << action.flags() << " Shape: " << action.shape()
              << " Synthetic: " << (action.isSynthetic() ? 1 : 0) << " comment: " << action.getComment()
              << " created before: " << ageMs << " ms";
}

std::ostream& operator<<(std::ostream& os, const KeyboardAction& action)
{
    os << (action.isPressed() ? "pressed" : "released") << ' ' << (action.isSynthetic() ? "synthetic" : "local")
       << ", x11: " << static_cast<X11>(action.keysym()) << ", unicode: 0x" << std::hex << action.unicode();
    return os << std::dec;
}

} // namespace service::remote_control
