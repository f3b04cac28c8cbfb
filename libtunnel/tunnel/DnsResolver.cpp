#include "tunnel/DnsResolver.h"

#include "tunnel/Log.h"

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

namespace tx {

void DnsResolver::resolve(Context& context, const std::string& host, int port, int timeoutMs,
                          const Callback& callback)
{
    auto* resolver = new DnsResolver(context);
    resolver->host_ = host;
    resolver->port_ = port;
    resolver->callback_ = callback;
    if (timeoutMs >= 0) {
        resolver->timer_.expires_after(std::chrono::milliseconds(timeoutMs));
        resolver->timerPending_ = true;
        resolver->timer_.async_wait(CheckCall(*resolver, [resolver](const boost::system::error_code& error) {
            resolver->onTimeout(error);
        }));
    }
    TX_LOG(Debug, "Resolving ", host, port);
    resolver->start();
}

// The look-ups run on a thread of asio's own, made at the first one. Without a thread for it (a
// process limit) asio throws: the look-up then fails on the loop as one the system could not
// answer, where the exception would end the program.
void DnsResolver::start()
{
    try {
        resolver_.async_resolve(host_, std::to_string(port_), boost::asio::ip::tcp::resolver::address_configured,
                                CheckCall(*this, [this](const boost::system::error_code& error, const Results& results) {
                                    onResolve(error, results);
                                }));
    } catch (const boost::system::system_error& failure) {
        const boost::system::error_code error = failure.code();
        boost::asio::post(context().ioService(), CheckCall(*this, [this, error] { onResolve(error, Results()); }));
    }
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
