#include "remote_control/InputControlRMI.h"

#include "threading/Locks.h"

namespace service::remote_control {

namespace {

// Publishes a name table and, in value order, each of its entries as a constant of its name,
// so that anyone reading the type learns the enumeration's names with their values.
template <class X> void publishNames(sl::ClassDescription<X>& c, const char* tableName, const hx::EnumNames& names)
{
    c.staticProperty(tableName, &names.table());
    using Constant = sl::RpcProperty<int32_t, sl::TypeInfo::IS_CONST | sl::TypeInfo::IS_STATIC>;
    for (const auto& [value, name] : names.table())
        c.record().CreateAndAddPropertyInfo(name, Constant::getStaticTypeInfo(), reinterpret_cast<uintptr_t>(&value));
}

} // namespace

void InputControlRMI::describe(sl::ClassDescription<InputControlRMI>& c)
{
    using Label = sl::AddressLabel;
    c.base<LocalInputControlInterface>();
    c.behaviour(sl::IS_INTERFACE);
    c.method<&InputControlRMI::controlKeyboardRequest>("controlKeyboardRequest", Label::REQUEST);
    c.method<&InputControlRMI::controlMouseRequest>("controlMouseRequest", Label::REQUEST);
    c.method<&InputControlRMI::flushStateRequest>("flushStateRequest", Label::REQUEST);
    c.method<&InputControlRMI::onControlMouseEvent>("onControlMouseEvent", Label::EVENT);
    c.method<&InputControlRMI::onControlKeyboardEvent>("onControlKeyboardEvent", Label::EVENT);
    c.method<&InputControlRMI::getRecordingStreamSourceLCI>("getRecordingStreamSourceLCI", Label::PRIVATE);
    c.nestedProperty("mLastMouseAction_mPos", &InputControlRMI::mLastMouseAction, MouseAction::positionField());
    c.nestedProperty("mLastMouseAction_mShape", &InputControlRMI::mLastMouseAction, MouseAction::shapeField());
    c.nestedProperty("mLastMouseAction_mModifiers", &InputControlRMI::mLastMouseAction, MouseAction::flagsField());
    publishNames(c, "cMouseShapeNames", enumNames(QX_NONE));
    publishNames(c, "cModifiers", enumNames(rfbNone));
    publishNames(c, "cX11ToSymbolName", enumNames(cXK_VoidSymbol));
}

MouseAction InputControlRMI::getMouse() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mLastMouseAction;
}

std::string InputControlRMI::getOwnUserId() const
{
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    hx::threading::UpgradeReaderLock lock(this);
    if (server)
        mOwnUserId = server->getNetworkAddress();
    return mOwnUserId;
}

std::string InputControlRMI::getRequestingMouseUser() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mRequestingMouseUser;
}

std::string InputControlRMI::getRequestingKeyboardUser() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mRequestingKeyboardUser;
}

std::string InputControlRMI::getMouseUserEvent() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mMouseEventUser;
}

std::string InputControlRMI::getKeyboardUserEvent() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mKeyboardEventUser;
}

std::map<std::string, int> InputControlRMI::requestingUserChannels() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mRequestingUserChannels;
}

void InputControlRMI::controlKeyboard(const KeyboardAction& action)
{
    controlKeyboardRequest(getOwnUserId(), action.isPressed(), action.unicode(), action.keysym());
}

void InputControlRMI::controlMouse(const MouseAction& action)
{
    // The shape and the synthetic flag stay on this side.
    controlMouseRequest(getOwnUserId(), action.flags(), action.position(), action.wheel(),
                        action.getCreationTime().ToISO8601_w_MS(true), action.getComment());
}

void InputControlRMI::flushState()
{
    flushStateRequest(getOwnUserId());
}

void InputControlRMI::setRequestingUser(std::string& role, const std::string& user)
{
    const int channel = sl::SerializationContext::GetCallerChannel();
    hx::threading::UpgradeReaderLock lock(this);
    role = user;
    mRequestingUserChannels[user] = channel < 0 ? cLocalChannel : channel;
}

void InputControlRMI::setRequestingMouseUser(const std::string& user)
{
    setRequestingUser(mRequestingMouseUser, user);
}

void InputControlRMI::setRequestingKeyboardUser(const std::string& user)
{
    setRequestingUser(mRequestingKeyboardUser, user);
}

void InputControlRMI::resetRequestingUser(const std::string& user)
{
    hx::threading::UpgradeReaderLock lock(this);
    if (mRequestingMouseUser == user)
        mRequestingMouseUser.clear();
    if (mRequestingKeyboardUser == user)
        mRequestingKeyboardUser.clear();
    mRequestingUserChannels.erase(user);
}

void InputControlRMI::resetRequestingMouseUser()
{
    hx::threading::UpgradeReaderLock lock(this);
    mRequestingMouseUser.clear();
}

void InputControlRMI::resetRequestingKeyboardUser()
{
    hx::threading::UpgradeReaderLock lock(this);
    mRequestingKeyboardUser.clear();
}

void InputControlRMI::setMouseEvent(const std::string& user, const MouseAction& action)
{
    {
        hx::threading::UpgradeReaderLock lock(this);
        mLastMouseAction = action;
        mMouseEventUser = user;
    }
    mMouseEvent(action);
}

void InputControlRMI::setKeyboardEvent(const std::string& user, const KeyboardAction& action)
{
    {
        hx::threading::UpgradeReaderLock lock(this);
        mLastKeyboardAction = action;
        mKeyboardEventUser = user;
    }
    mKeyboardEvent(action);
}

void InputControlRMI::onSubscriberDisconnected(int channel, hx::ErrorID)
{
    bool mouseUserGone = false;
    bool keyboardUserGone = false;
    std::string mouseUser;
    std::string keyboardUser;
    {
        hx::threading::UpgradeReaderLock lock(this);
        const auto cameOver = [&](const std::string& user) {
            const auto entry = mRequestingUserChannels.find(user);
            return entry != mRequestingUserChannels.end() && entry->second == channel;
        };
        mouseUserGone = cameOver(mRequestingMouseUser);
        keyboardUserGone = cameOver(mRequestingKeyboardUser);
        mouseUser = mRequestingMouseUser;
        keyboardUser = mRequestingKeyboardUser;
    }
    // One user holding both roles is released twice: once per role.
    if (mouseUserGone)
        flushStateRequest(mouseUser);
    if (keyboardUserGone)
        flushStateRequest(keyboardUser);
}

void InputControlRMI::getRecordingStreamSourceLCI(recording::RecordingStreamSourceLCI** out)
{
    Base::getRecordingStreamSourceLCI(out);
}

} // namespace service::remote_control
