#pragma once
// The network connection of purely local peers: always up, with no SOCKS5 proxy. Endpoints
// that reach a loopback peer directly are given one.

#include "service/NetworkConnectionService.h"

namespace service {

class LocalConnectionService : public NetworkConnectionService {
public:
    bool isConnected() const override { return true; }
    sl::Url localSocks5_IP() const override { return sl::Url(); }
};

} // namespace service
