#pragma once
// The network connection of purely local peers: always up, with no SOCKS5 proxy. Endpoints
// that reach a loopback peer directly are given one. There is no server to forward ports
// through: forwardings fail (posted) with sl_NotConnectedToServer.

#include "service/NetworkConnectionService.h"
#include "threading/Posting.h"

namespace service {

class LocalConnectionService : public NetworkConnectionService {
public:
    bool isConnected() const override { return true; }
    sl::Url localSocks5_IP() const override { return sl::Url(); }
    void addLocalPortForwarding(const sl::Url&, const UrlCallback&, const FailureCallback& onFailure) override
    {
        refuse(onFailure);
    }
    void addRemotePortForwarding(const sl::Url&, const std::string&, const UrlCallback&,
                                 const FailureCallback& onFailure) override
    {
        refuse(onFailure);
    }

private:
    static void refuse(const FailureCallback& onFailure)
    {
        hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure] {
            if (onFailure)
                onFailure(hx::sl_NotConnectedToServer);
        }));
    }
};

} // namespace service
