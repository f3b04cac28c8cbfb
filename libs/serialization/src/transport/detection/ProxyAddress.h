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
    // The port libcurl reaches a proxy at when none is named (an empty port or 0), where route
    // detection reaches it, in place of such a port.
    ProxyAddress withDefaultPort() const;
    // A host name or IPv4 address (with or without "http://") and a port of 1-65535, nothing
    // else: a proxy the HTTP tunnel can start with (its client takes no IPv6 address).
    bool isUsableByTunnel() const;
};

} // namespace sl
