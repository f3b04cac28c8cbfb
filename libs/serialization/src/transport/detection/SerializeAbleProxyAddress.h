#pragma once
// A proxy address as a reflected value, so that it can be a property of a proxy description.
// Adds no behaviour to the plain value it holds.

#include "presentation/ClassRecord.h"
#include "presentation/IProperty.h"
#include "transport/detection/ProxyAddress.h"

namespace sl {

class SerializeAbleProxyAddress : public IProperty {
    SL_REFLECTED_CLASS(SerializeAbleProxyAddress, "sl::SerializeAbleProxyAddress")
public:
    SerializeAbleProxyAddress() = default;
    explicit SerializeAbleProxyAddress(const ProxyAddress& value) : mData(value) {}

    static void describe(ClassDescription<SerializeAbleProxyAddress>& c);

    ProxyAddress mData;
};

} // namespace sl
