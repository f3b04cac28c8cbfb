#pragma once
// Proxy credentials as a reflected value, so that they can be a property of a proxy
// description. Adds no behaviour to the plain value it holds.

#include "presentation/ClassRecord.h"
#include "presentation/IProperty.h"
#include "transport/detection/ProxyLogin.h"

namespace sl {

class SerializeAbleProxyLogin : public IProperty {
    SL_REFLECTED_CLASS(SerializeAbleProxyLogin, "sl::SerializeAbleProxyLogin")
public:
    SerializeAbleProxyLogin() = default;
    explicit SerializeAbleProxyLogin(const ProxyLogin& value) : mData(value) {}

    static void describe(ClassDescription<SerializeAbleProxyLogin>& c);

    ProxyLogin mData;
};

} // namespace sl
