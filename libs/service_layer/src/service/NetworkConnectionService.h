#pragma once
// What a JSON-RPC endpoint watches: whether the connection it stands for is up (for the
// server connection, the SSH connection with its local SOCKS5 proxy) and where that proxy
// listens. Changes are announced through the Observable change signal. The server connection
// service implements it; LocalConnectionService stands for purely local peers.

#include "service/Service.h"
#include "transport/Url.h"

namespace service {

class NetworkConnectionService : public Service {
public:
    static constexpr const char* cTypeName = "NetworkConnectionService";

    virtual bool isConnected() const = 0;
    // The local SOCKS5 proxy: loopback address and port, with its login when it has one.
    virtual sl::Url localSocks5_IP() const = 0;
};

} // namespace service
