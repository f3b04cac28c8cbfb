#include "tunnel/TcpBackend.h"

#include "tunnel/AsioTcpSocketWrapper.h"
#include "tunnel/CloseOnExec.h"
#include "tunnel/DnsResolver.h"
#include "tunnel/Log.h"

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <memory>

namespace tx {
namespace {

using boost::asio::ip::tcp;

void tcpConnectHandler(const boost::system::error_code& result, const std::shared_ptr<tcp::socket>& socket,
                       const ConnectionBackend::ConnectCallback& callback)
{
    if (result) {
        boost::system::error_code ignored;
        socket->close(ignored);
        if (callback)
            callback(ErrorMessage(error::ConnectError, result.message()), {});
        return;
    }
    auto wrapper = boost::make_shared<AsioTcpSocketWrapper>(std::make_unique<tcp::socket>(std::move(*socket)));
    if (callback)
        callback(ErrorMessage(), wrapper);
}

void startConnect(Context& context, const tcp::endpoint& endpoint, const ConnectionBackend::ConnectCallback& callback)
{
    auto socket = std::make_shared<tcp::socket>(context.ioService());
    boost::system::error_code opened;
    openCloseOnExec(*socket, endpoint.protocol(), opened);
    if (opened) {
        boost::asio::post(context.ioService(),
                          [opened, socket, callback] { tcpConnectHandler(opened, socket, callback); });
        return;
    }
    socket->async_connect(endpoint, [socket, callback](const boost::system::error_code& result) {
        tcpConnectHandler(result, socket, callback);
    });
}

void tcpDnsLookupHandler(const ErrorMessage& result, const DnsResolver::Results& addresses,
                         const ConnectionBackend::ConnectCallback& callback, Context* context)
{
    if (result.code != error::NoError) {
        if (callback)
            callback(ErrorMessage(error::DnsError, result.text), {});
        return;
    }
    if (addresses.empty()) {
        if (callback)
            callback(ErrorMessage(error::DnsError, "No hosts resolved"), {});
        return;
    }
    const tcp::endpoint first = addresses.begin()->endpoint();
    TX_LOG(Debug, "After DNS Lookup, connecting to ", first.address().to_string(), first.port());
    startConnect(*context, first, callback);
}

} // namespace

TcpBackend::TcpBackend(Context& context, const tcp::endpoint& endpoint) : CallableBase(context), endpoint_(endpoint) {}

TcpBackend::TcpBackend(Context& context, const std::string& host, int port)
    : CallableBase(context), host_(host), port_(port)
{
}

void TcpBackend::connect(const ConnectCallback& callback)
{
    Context* context = &this->context();
    if (!host_.empty()) {
        DnsResolver::resolve(*context, host_, port_, resolveTimeout_,
                             [callback, context](const ErrorMessage& result, const DnsResolver::Results& addresses) {
                                 tcpDnsLookupHandler(result, addresses, callback, context);
                             });
        return;
    }
    TX_LOG(Debug, "Connecting to ", endpoint_.address().to_string(), endpoint_.port());
    startConnect(*context, endpoint_, callback);
}

} // namespace tx
