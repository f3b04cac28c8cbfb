#include "transport/detection/SerializeAbleProxyLogin.h"

namespace sl {

void SerializeAbleProxyLogin::describe(ClassDescription<SerializeAbleProxyLogin>& c)
{
    c.base<IExternizable>();
    c.behaviour(cDataBehaviour);
    c.nestedProperty("mData_mLogin", &SerializeAbleProxyLogin::mData, &ProxyLogin::mLogin);
    c.nestedProperty("mData_mPassword", &SerializeAbleProxyLogin::mData, &ProxyLogin::mPassword);
    c.nestedProperty("mData_mDomain", &SerializeAbleProxyLogin::mData, &ProxyLogin::mDomain);
}

} // namespace sl
