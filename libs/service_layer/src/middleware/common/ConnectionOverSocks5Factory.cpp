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
    // The target's passphrase is the token its listener checks; the proxy never sees it.
    sl::Url target = mTarget;
    target.setPassphrase(std::string());
    const std::string& token = mTarget.getPassphrase();
    if (token.empty())
        mBuilder->connect(proxy,
                          boost::bind(&sl::JSON_EndpointFactory::createTcpIpStackOverSocks5, _1, _2, target,
                                      proxy.getLogin(), proxy.getPassphrase()),
                          onChannel, onFailure);
    else
        mBuilder->connect(proxy,
                          boost::bind(&sl::JSON_EndpointFactory::createTcpIpStackOverSocks5WithToken, _1, _2, target,
                                      proxy.getLogin(), proxy.getPassphrase(), token),
                          onChannel, onFailure);
}

} // namespace service::middleware
