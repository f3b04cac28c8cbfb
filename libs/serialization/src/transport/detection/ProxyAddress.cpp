#include "transport/detection/ProxyAddress.h"

namespace sl {

bool ProxyAddress::equals(const ProxyAddress& other) const
{
    return mProxyAddress == other.mProxyAddress && mProxyPort == other.mProxyPort;
}

std::string ProxyAddress::asString() const
{
    return mProxyAddress + ":" + mProxyPort;
}

} // namespace sl
