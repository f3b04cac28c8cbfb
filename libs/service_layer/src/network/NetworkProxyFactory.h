#pragma once
// Sends every request of the web access service through the server connection's local SOCKS5
// port, asked anew for each request. Before that port exists (or without a connection service)
// it answers a proxy that cannot be reached, so no request ever leaves directly. Created by
// the web access service at its creation done and owned by its network manager.

#include <QNetworkProxyFactory>

namespace service {

class ServiceRepository;

class NetworkProxyFactory : public QNetworkProxyFactory {
public:
    explicit NetworkProxyFactory(ServiceRepository* repository);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query = QNetworkProxyQuery()) override;

private:
    ServiceRepository* mRepository;
};

} // namespace service
