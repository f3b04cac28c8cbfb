// The backend that connects plainly over TCP to one fixed destination.
#pragma once

#include "tunnel/ConnectionBackend.h"
#include "tunnel/Context.h"

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace tx {

class TcpBackend : public ConnectionBackend, public CallableBase {
public:
    TcpBackend(Context& context, const boost::asio::ip::tcp::endpoint& endpoint);
    // The name is resolved for every connect; only its first address is tried.
    TcpBackend(Context& context, const std::string& host, int port);

    // Reports DnsError or ConnectError; the completions do not refer to the backend.
    void connect(const ConnectCallback& callback) override;

private:
    boost::asio::ip::tcp::endpoint endpoint_{boost::asio::ip::address_v4(), 0};
    std::string host_;
    int port_ = 0;
    const int resolveTimeout_ = 10000; // ms
};

} // namespace tx
