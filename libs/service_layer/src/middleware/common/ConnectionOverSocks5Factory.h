#pragma once
// Opens JSON channels to a target seen from the far end of the server connection: a TCP
// connection to the network service's local SOCKS5 proxy, a SOCKS5 client layer asking it
// for the target (with the proxy's login when it has one), the JSON adapter on top. A target
// with a passphrase presents it, once the proxy connected, as the session token its listener
// checks.

#include "middleware/common/TcpChannelFactory.h"

namespace service::middleware {

class ConnectionOverSocks5Factory : public TcpChannelFactory {
public:
    ConnectionOverSocks5Factory(const sl::Url& target, const SmartPtr<NetworkConnectionService>& network);

    void operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure) override;
};

} // namespace service::middleware
