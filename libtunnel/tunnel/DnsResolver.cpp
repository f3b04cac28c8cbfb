#include "tunnel/DnsResolver.h"

#include "tunnel/Log.h"

#include <boost/asio/post.hpp>

namespace tx {

void DnsResolver::resolve(Context& context, const std::string& host, int port, int timeoutMs,
                          const Callback& callback)
{
    auto* resolver = new DnsResolver(context);
    if (timeoutMs >= 0) {
        resolver->timer_.expires_after(std::chrono::milliseconds(timeoutMs));
        resolver->timerPending_ = true;
        resolver->timer_.async_wait(CheckCall(*resolver, [resolver](const boost::system::error_code& error) {
            resolver->onTimeout(error);
        }));
    }
    resolver->resolver_.async_resolve(
        host, std::to_string(port), boost::asio::ip::tcp::resolver::address_configured,
        CheckCall(*resolver, [resolver](const boost::system::error_code& error, const Results& results) {
            resolver->onResolve(error, results);
        }));
    TX_LOG(Debug, "Resolving ", host, port);
    resolver->host_ = host;
    resolver->port_ = port;
    resolver->callback_ = callback;
}

DnsResolver::DnsResolver(Context& context) : CallableBase(context), resolver_(context.ioService()), timer_(context.ioService())
{
}

void DnsResolver::onTimeout(const boost::system::error_code& error)
{
    timerPending_ = false;
    if (error)
        return;
    TX_LOG(Debug, "timeout hit");
    // A look-up still queued is aborted; one already running ends with its own result.
    resolver_.cancel();
}

void DnsResolver::onResolve(const boost::system::error_code& error, const Results& results)
{
    ErrorMessage result;
    if (error == boost::asio::error::operation_aborted) {
        TX_LOG(Debug, "Resolving ", host_, port_, "timeouted");
        result = ErrorMessage(error::DnsTimeout);
    } else if (error) {
        TX_LOG(Debug, "Error resolving", host_, port_, error.message());
        result = ErrorMessage(error::DnsError);
    } else {
        TX_LOG(Debug, "Resolving ", host_, port_, "successfull");
        for (const auto& entry : results)
            TX_LOG(Debug, " in ", entry.endpoint().address().to_string());
    }
    if (callback_)
        callback_(result, results);
    if (timerPending_)
        timer_.cancel();
    boost::asio::post(context().ioService(), [this] { deleteResolver(this); });
}

void deleteResolver(DnsResolver* resolver)
{
    delete resolver;
}

} // namespace tx
