// The services first: Qt's "emit" keyword would clash with their signals.
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"

#include "network/NetworkProxyFactory.h"

namespace service {

namespace {

// Port 0 of the loopback refuses every connection.
QNetworkProxy unreachableProxy()
{
    return QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", 0);
}

} // namespace

NetworkProxyFactory::NetworkProxyFactory(ServiceRepository* repository) : mRepository(repository) {}

QList<QNetworkProxy> NetworkProxyFactory::queryProxy(const QNetworkProxyQuery&)
{
    const SmartPtr<Service> found = mRepository ? mRepository->get(NetworkConnectionService::cTypeName)
                                                : SmartPtr<Service>();
    if (!found)
        return {unreachableProxy()};
    const sl::Url socks = static_cast<NetworkConnectionService*>(found.get())->localSocks5_IP();
    const int port = socks.getPortAsInt();
    if (socks.getServer().empty() || port <= 0 || port > 0xffff)
        return {unreachableProxy()};
    return {QNetworkProxy(QNetworkProxy::Socks5Proxy, QString::fromStdString(socks.getServer()),
                          static_cast<quint16>(port))};
}

} // namespace service
