#include "transport/detection/SerializeAbleProxyAddress.h"

namespace sl {

void SerializeAbleProxyAddress::describe(ClassDescription<SerializeAbleProxyAddress>& c)
{
    c.base<IExternizable>();
    c.behaviour(cDataBehaviour);
    c.nestedProperty("mData_mProxyAddress", &SerializeAbleProxyAddress::mData, &ProxyAddress::mProxyAddress);
    c.nestedProperty("mData_mProxyPort", &SerializeAbleProxyAddress::mData, &ProxyAddress::mProxyPort);
}

} // namespace sl
