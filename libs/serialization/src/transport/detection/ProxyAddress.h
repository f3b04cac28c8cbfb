#pragma once
// Where a proxy is: host name or address and port, both as texts. A plain value, copied
// freely between threads.

#include <string>

namespace sl {

struct ProxyAddress {
    std::string mProxyAddress;
    std::string mProxyPort;

    bool equals(const ProxyAddress& other) const;
    // "host:port", the colon also when the port is empty.
    std::string asString() const;
};

} // namespace sl
