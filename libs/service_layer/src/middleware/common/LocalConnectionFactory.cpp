#include "middleware/common/LocalConnectionFactory.h"

namespace service::middleware {

LocalConnectionFactory::LocalConnectionFactory(const sl::Url& target, const SmartPtr<NetworkConnectionService>& network)
    : TcpChannelFactory(target, network)
{
}

void LocalConnectionFactory::operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    ++mAttempts;
    mBuilder->connect(mTarget, &sl::JSON_EndpointFactory::createTcpIpStack, onChannel, onFailure);
}

} // namespace service::middleware
