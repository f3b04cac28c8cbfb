#include "middleware/common/ConnectionOverSocks5Factory.h"

#include <boost/bind/bind.hpp>

namespace service::middleware {

ConnectionOverSocks5Factory::ConnectionOverSocks5Factory(const sl::Url& target,
                                                         const SmartPtr<NetworkConnectionService>& network)
    : TcpChannelFactory(target, network)
{
}

void ConnectionOverSocks5Factory::operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure)
{
    const sl::Url proxy = mNetwork->localSocks5_IP();
    ++mAttempts;
    using namespace boost::placeholders;
    mBuilder->connect(proxy,
                      boost::bind(&sl::JSON_EndpointFactory::createTcpIpStackOverSocks5, _1, _2, mTarget,
                                  proxy.getLogin(), proxy.getPassphrase()),
                      onChannel, onFailure);
}

} // namespace service::middleware
