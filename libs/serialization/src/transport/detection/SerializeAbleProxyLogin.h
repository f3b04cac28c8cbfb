#pragma once
// Proxy credentials as a reflected value, so that they can be a property of a proxy
// description. Adds no behaviour to the plain value it holds; copies carry the value only.

#include "presentation/ClassRecord.h"
#include "presentation/IExternizable.h"
#include "transport/detection/ProxyLogin.h"

namespace sl {

class SerializeAbleProxyLogin : public IExternizable {
    SL_REFLECTED_CLASS(SerializeAbleProxyLogin, "sl::SerializeAbleProxyLogin")
public:
    // Values: no name and no registration until first serialized.
    SerializeAbleProxyLogin() : IExternizable(hx::Empty()) {}
    explicit SerializeAbleProxyLogin(const ProxyLogin& value) : IExternizable(hx::Empty()), mData(value) {}
    SerializeAbleProxyLogin(const SerializeAbleProxyLogin& other)
        : hx::delegate::CallBack(), hx::threading::ReaderWriterLockable(), IExternizable(hx::Empty()), mData(other.mData)
    {
    }
    SerializeAbleProxyLogin& operator=(const SerializeAbleProxyLogin& other)
    {
        mData = other.mData;
        return *this;
    }

    static void describe(ClassDescription<SerializeAbleProxyLogin>& c);

    ProxyLogin mData;
};

} // namespace sl
