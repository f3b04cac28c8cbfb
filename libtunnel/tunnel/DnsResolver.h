// Name look-ups for the plain TCP backend, with a time-out. Each look-up is an object of its own
// that reports once on the event loop and then deletes itself.
#pragma once

#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/function.hpp>
#include <string>

namespace tx {

class DnsResolver : public CallableBase {
public:
    using Results = boost::asio::ip::tcp::resolver::results_type;
    // NoError with the endpoints, DnsTimeout or DnsError; the texts stay empty.
    using Callback = boost::function<void(const ErrorMessage&, const Results&)>;

    // A negative time-out waits for the system's own answer.
    static void resolve(Context& context, const std::string& host, int port, int timeoutMs, const Callback& callback);

private:
    explicit DnsResolver(Context& context);
    ~DnsResolver() = default;
    friend void deleteResolver(DnsResolver* resolver);

    void start();
    void onTimeout(const boost::system::error_code& error);
    void onResolve(const boost::system::error_code& error, const Results& results);

    boost::asio::ip::tcp::resolver resolver_;
    Timer timer_;
    bool timerPending_ = false;
    Callback callback_;
    std::string host_;
    int port_ = 0;
};

void deleteResolver(DnsResolver* resolver);

} // namespace tx
