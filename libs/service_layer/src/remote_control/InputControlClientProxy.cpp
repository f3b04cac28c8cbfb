#include "remote_control/InputControlClientProxy.h"

namespace service::remote_control {

InputControlClientProxy::~InputControlClientProxy()
{
    disconnect_all();
}

void InputControlClientProxy::describe(sl::ClassDescription<InputControlClientProxy>& c)
{
    c.base<InputControlRMI>();
    c.behaviour(sl::IS_PROXY | sl::IS_CLIENT);
}

void InputControlClientProxy::controlKeyboardRequest(const std::string& user, bool pressed, unsigned unicode,
                                                     unsigned x11)
{
    setRequestingKeyboardUser(user);
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::controlKeyboardRequest, user, pressed, unicode, x11);
}

void InputControlClientProxy::controlMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position,
                                                  int wheel, const std::string& time, const std::string& comment)
{
    // The user counts as requesting also when the movement is dropped.
    setRequestingMouseUser(user);
    sendMouseRequest(user, flags, position, wheel, time, comment);
}

// A held movement leaves later without a call of its own: the channel its user's request came in
// over stays the one that a lost connection releases. It leaves only while its user still
// requests: after the release of his input (the view let the focus go) a movement held with
// his buttons down would press them again.
void InputControlClientProxy::sendMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position, int wheel,
                                               const std::string& time, const std::string& comment)
{
    if (!mMovementFilter.pass(flags, position, wheel)) {
        mHeldMovement.keepIfNeeded(mMovementFilter, position, [this, user, flags, position, wheel, time, comment] {
            if (getRequestingMouseUser() == user)
                sendMouseRequest(user, flags, position, wheel, time, comment);
        });
        return;
    }
    mHeldMovement.drop();
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::controlMouseRequest, user, flags, position, wheel, time,
                 comment);
}

void InputControlClientProxy::flushStateRequest(const std::string& user)
{
    // A copy: the argument may be one of the names that the reset clears.
    const std::string released = user;
    resetRequestingUser(released);
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::flushStateRequest, released);
}

void InputControlClientProxy::onControlKeyboardEvent(const std::string& user, bool pressed, unsigned unicode,
                                                     unsigned x11)
{
    // Input events come from the controlled computer alone.
    if (!isFromHomeOrLocal("onControlKeyboardEvent"))
        return;
    setKeyboardEvent(user, KeyboardAction(x11, unicode, pressed, false));
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlKeyboardEvent, user, pressed, unicode, x11);
}

void InputControlClientProxy::onControlMouseEvent(const std::string& user, MODIFIERS flags, hx::Point position,
                                                  int wheel, MOUSE_SHAPE_NAME shape)
{
    if (!isFromHomeOrLocal("onControlMouseEvent"))
        return;
    const MouseAction last = getMouse();
    if (last.position() == position && last.shape() == shape && last.flags() == flags && wheel == 0)
        return;
    const bool echo = user == getOwnUserId();
    setMouseEvent(user, MouseAction(flags, position, wheel, shape, echo));
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlMouseEvent, user, flags, position, wheel, shape);
}

} // namespace service::remote_control
