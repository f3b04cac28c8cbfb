#include "remote_control/PointerMouseClientProxy.h"

namespace service::remote_control {

PointerMouseClientProxy::~PointerMouseClientProxy()
{
    disconnect_all();
}

void PointerMouseClientProxy::describe(sl::ClassDescription<PointerMouseClientProxy>& c)
{
    c.base<PointerMouseRMI>();
    c.behaviour(sl::IS_PROXY | sl::IS_CLIENT);
}

void PointerMouseClientProxy::pointerMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position,
                                                  const std::string& time, const std::string& comment)
{
    if (!mMovementFilter.pass(flags, position, 0)) {
        mHeldMovement.keepIfNeeded(mMovementFilter, position, [this, user, flags, position, time, comment] {
            pointerMouseRequest(user, flags, position, time, comment);
        });
        return;
    }
    mHeldMovement.drop();
    remoteInvoke(sl::AddressLabel(), &PointerMouseRMI::pointerMouseRequest, user, flags, position, time, comment);
}

} // namespace service::remote_control
