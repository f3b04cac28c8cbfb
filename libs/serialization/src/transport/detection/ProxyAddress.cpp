#include "transport/detection/ProxyAddress.h"

#include "transport/Url.h"

namespace sl {

namespace {

// libcurl's port of a proxy named without one.
constexpr char cCurlDefaultProxyPort[] = "1080";

} // namespace

bool ProxyAddress::equals(const ProxyAddress& other) const
{
    return mProxyAddress == other.mProxyAddress && mProxyPort == other.mProxyPort;
}

std::string ProxyAddress::asString() const
{
    return mProxyAddress + ":" + mProxyPort;
}

ProxyAddress ProxyAddress::withDefaultPort() const
{
    ProxyAddress address = *this;
    if (address.mProxyPort.empty() || address.mProxyPort == "0")
        address.mProxyPort = cCurlDefaultProxyPort;
    return address;
}

// The word of an address that does not parse is "http:///", which the tunnel client would take
// for a proxy at "/"; a port typed after the host leaves a port text that is no number.
bool ProxyAddress::isUsableByTunnel() const
{
    const Url url(asString());
    return url.isValidAddress() && url.getPath().empty();
}

} // namespace sl
