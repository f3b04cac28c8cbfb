#include "remote_control/PointerMouseRMI.h"

#include "unix/basic_service_unix.h"

namespace service::remote_control {

void PointerMouseRMI::describe(sl::ClassDescription<PointerMouseRMI>& c)
{
    c.base<sl::IExternizable>();
    c.behaviour(sl::IS_INTERFACE);
    c.method<&PointerMouseRMI::pointerMouseRequest>("pointerMouseRequest", sl::AddressLabel::REQUEST);
}

void PointerMouseRMI::pointerMouse(const MouseAction& action)
{
    pointerMouseRequest(getUserDescr(), action.flags(), action.position(), action.getCreationTime().ToISO8601_w_MS(true),
                        action.getComment());
}

std::string PointerMouseRMI::getUserDescr() const
{
    return hx::basic_service::GetUserName() + " (" + hx::basic_service::GetHostName() + ")";
}

} // namespace service::remote_control
