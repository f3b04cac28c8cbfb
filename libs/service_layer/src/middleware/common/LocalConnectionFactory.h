#pragma once
// Opens JSON channels straight to a loopback target over TCP. A target with a passphrase
// presents it as the session token the listener checks. The network service it is given only
// stands for the local connection and is held.

#include "middleware/common/TcpChannelFactory.h"

namespace service::middleware {

class LocalConnectionFactory : public TcpChannelFactory {
public:
    LocalConnectionFactory(const sl::Url& target, const SmartPtr<NetworkConnectionService>& network);

    void operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure) override;
};

} // namespace service::middleware
