#pragma once
// A proxy address as a reflected value, so that it can be a property of a proxy description.
// Adds no behaviour to the plain value it holds.

#include "presentation/ClassRecord.h"
#include "presentation/IExternizable.h"
#include "transport/detection/ProxyAddress.h"

namespace sl {

class SerializeAbleProxyAddress : public IExternizable {
    SL_REFLECTED_CLASS(SerializeAbleProxyAddress, "sl::SerializeAbleProxyAddress")
public:
    // Values: no name and no registration until first serialized.
    SerializeAbleProxyAddress() : IExternizable(hx::Empty()) {}
    explicit SerializeAbleProxyAddress(const ProxyAddress& value) : IExternizable(hx::Empty()), mData(value) {}
    SerializeAbleProxyAddress(const SerializeAbleProxyAddress& other)
        : hx::delegate::CallBack(), hx::threading::ReaderWriterLockable(), IExternizable(hx::Empty()), mData(other.mData)
    {
    }
    SerializeAbleProxyAddress& operator=(const SerializeAbleProxyAddress& other)
    {
        mData = other.mData;
        return *this;
    }

    static void describe(ClassDescription<SerializeAbleProxyAddress>& c);

    ProxyAddress mData;
};

} // namespace sl
