#pragma once
// The part the two middleware factories share: a channel builder with its own transport
// thread, the network service, the target and the count of channels asked for. Subclasses
// choose the stack (straight TCP or through the SOCKS5 proxy).

#include "middleware/common/JSON_ChannelFactory.h"
#include "service/NetworkConnectionService.h"
#include "transport/Channels/JSON_EndpointFactory.h"
#include "transport/Url.h"

namespace service::middleware {

class TcpChannelFactory : public JSON_ChannelFactory {
public:
    uint32_t connectAttempts() const override { return mAttempts; }

protected:
    TcpChannelFactory(const sl::Url& target, const SmartPtr<NetworkConnectionService>& network)
        : mBuilder(new sl::JSON_EndpointFactory), mNetwork(network), mTarget(target)
    {
    }

    SmartPtr<sl::JSON_EndpointFactory> mBuilder;
    SmartPtr<NetworkConnectionService> mNetwork;
    sl::Url mTarget;
    uint32_t mAttempts = 0;
};

} // namespace service::middleware
