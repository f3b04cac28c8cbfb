#include "remote_control/LocalInputControlInterface.h"

namespace service::remote_control {

void LocalInputControlInterface::describe(sl::ClassDescription<LocalInputControlInterface>& c)
{
    c.base<sl::IExternizable>();
    c.behaviour(sl::IS_SYSTEM);
    // Answers a pointer into this process: no peer can make use of it.
    c.method<&LocalInputControlInterface::getLocalInputControlInterface>("getLocalInputControlInterface",
                                                                        sl::AddressLabel::PRIVATE);
}

void LocalInputControlInterface::getLocalInputControlInterface(LocalInputControlInterface** out)
{
    if (out)
        *out = this;
}

void LocalInputControlInterface::onObjectHomeConnected()
{
    IExternizable::onObjectHomeConnected();
    mSubscribtionStateChangeEvent();
}

void LocalInputControlInterface::onObjectHomeDisconnected(hx::ErrorID error)
{
    IExternizable::onObjectHomeDisconnected(error);
    mSubscribtionStateChangeEvent();
}

} // namespace service::remote_control
