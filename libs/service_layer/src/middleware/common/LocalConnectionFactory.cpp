#include "middleware/common/LocalConnectionFactory.h"

#include <boost/bind/bind.hpp>

namespace service::middleware {

LocalConnectionFactory::LocalConnectionFactory(const sl::Url& target, const SmartPtr<NetworkConnectionService>& network)
    : TcpChannelFactory(target, network)
{
}

void LocalConnectionFactory::operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    using namespace boost::placeholders;
    ++mAttempts;
    const std::string& token = mTarget.getPassphrase();
    if (token.empty())
        mBuilder->connect(mTarget, &sl::JSON_EndpointFactory::createTcpIpStack, onChannel, onFailure);
    else
        mBuilder->connect(mTarget, boost::bind(&sl::JSON_EndpointFactory::createTcpIpStackWithToken, _1, _2, token),
                          onChannel, onFailure);
}

} // namespace service::middleware
