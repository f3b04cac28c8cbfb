// The tunnel client's listening socket: one numeric IPv4 address and port, one accept at a time.
#pragma once

#include "tunnel/AcceptErrors.h"
#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/function.hpp>
#include <memory>
#include <string>

namespace tx {

class TcpServer : public CallableBase {
public:
    using AcceptCallback = boost::function<void(const ErrorMessage&)>;

    // An accept that fails for want of descriptors or memory, or for its connection, is tried
    // again this much later.
    static constexpr int cAcceptRetryWaitMs = AcceptStreak::cRetryWaitMs;

    explicit TcpServer(Context& context);
    ~TcpServer();

    // Takes effect at the next listen.
    void setEnableReuse(bool enable);

    // Starts listening and accepting; callback hears of every accepted connection (NoError) and of
    // accept failures (AcceptError). An accept short of descriptors or memory is no failure: the
    // client waits in the backlog, and the next accept follows cAcceptRetryWaitMs later; nor is
    // one that failed for its connection, whose next follows as much later. Returns ListenError
    // when the socket cannot be set up.
    ErrorMessage listen(const std::string& address, int port, const AcceptCallback& callback);

    // Hands the accepted connection to the caller and starts the next accept; null while no
    // accepted connection waits.
    std::unique_ptr<boost::asio::ip::tcp::socket> nextPendingConnection();

    // The listening socket's local port and address; 0 and empty while not listening.
    int port() const;
    std::string address() const;

    // Stops listening; AcceptError "Had not accepted" when not listening.
    ErrorMessage close();

private:
    ErrorMessage openAcceptor(const boost::asio::ip::tcp::endpoint& endpoint);
    void acceptNext();
    void handleAccept(const boost::system::error_code& result, boost::asio::ip::tcp::socket socket,
                      unsigned acceptorRun);
    void acceptLater();
    void acceptAfterWait();
    void cancelAcceptWait();

    bool enableReuse_ = true;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    // Counts the listening sockets opened and closed: an accept that completed just before its
    // socket closed still comes, queued, and must not pass for one of the next socket.
    unsigned acceptorRun_ = 0;
    const int backlog_ = 10;
    std::unique_ptr<boost::asio::ip::tcp::socket> pendingConnection_; // accepted, not yet taken
    unsigned pendingRun_ = 0;                                          // the socket that accepted it
    AcceptCallback acceptCallback_;
    // While an accept waits out a shortage or a refusal; a close ends the wait, so that a listen right after
    // it runs one accept only.
    boost::shared_ptr<Timer> acceptWait_;
    AcceptStreak failedAccepts_{"the server"};
};

} // namespace tx
