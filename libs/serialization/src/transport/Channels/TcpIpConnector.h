#pragma once
// Makes outgoing TCP connections (TcpIpConnector) and accepts incoming ones (TcpIpListener)
// on an endpoint factory's io service; both hand out plain connected sockets by pointer, and
// the receiver takes the socket over. Only the host (a dotted IPv4 address) and the port of
// the URL are used. Linux sends with MSG_NOSIGNAL, so a write to a closed peer fails with an
// error instead of raising SIGPIPE.
//
// Threads: `connect`, `listen`, `close` and the destructors are called on the factory's owner
// thread (or the network thread); all socket work runs on the network thread, which must be
// running the io service while either object lives. After a destructor has returned no
// callback of that object runs any more: it closes its sockets on the network thread and
// waits for that. Pending connects and accepts then end without a callback.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "smart_ptr/AliveCheck.h"
#include "transport/Url.h"
#include "tunnel/AcceptErrors.h"

#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/function.hpp>

#include <atomic>
#include <memory>

namespace sl {

using TcpSocket = boost::asio::ip::tcp::socket;
using SocketCallback = boost::function<void(TcpSocket*)>;

// Runs fn on the thread that runs the io service and waits for it, so that nothing fn
// changes races with a completion handler there. Inline on that thread, or once the service
// has stopped (no handler runs any more).
void runOnNetworkThread(boost::asio::io_service& service, const boost::function<void()>& fn);

class TcpIpConnector : public hx::delegate::CallBack {
public:
    explicit TcpIpConnector(boost::asio::io_service& service);
    ~TcpIpConnector() override;

    // Starts one asynchronous connect on the network thread and returns. Exactly one callback
    // follows, directly on the network thread: `connected` with the open socket, or `failure`
    // with sl_ConnectionRefused (100202) when the connect fails, sl_InvalidServerAddress
    // (100245) when the host is no dotted IPv4 address or the port is out of range,
    // sl_InsufficientRessources (100004) when no socket can be made for want of descriptors or
    // memory, hx_UnknownOsNetworkError (100563) when it cannot be made for another reason.
    void connect(const Url& target, const SocketCallback& connected, const boost::function<void(hx::ErrorID)>& failure);
    // What a socket that could not be made tells: sl_InsufficientRessources for want of
    // descriptors or memory, else hx_UnknownOsNetworkError.
    static hx::ErrorID socketOpenError(const boost::system::error_code& error);
    // What a port search that found no port tells: sl_AddrInUse when every port was taken,
    // else, for the socket that could not be made (its errno), what socketOpenError tells.
    static hx::ErrorID portSearchError(int socketError);

private:
    struct Attempt;
    static void connectSocket(const std::shared_ptr<Attempt>& attempt);
    static void fail(const std::shared_ptr<Attempt>& attempt, hx::ErrorID reason);
    static void onConnected(const std::shared_ptr<Attempt>& attempt, const boost::system::error_code& error);

    boost::asio::io_service& mService;
    hx::AliveCheck mAlive;
};

class TcpIpListener : public hx::delegate::CallBack {
public:
    // 1 while no accept is pending, 2 from a successful listen until accepting ends.
    enum State : int { NotAccepting = 1, Accepting = 2 };
    using ListeningCallback = boost::function<void(const Url&)>;
    using StopCallback = boost::function<void(hx::ErrorID)>;

    // Binds retried on a random port while the address is in use, at most this often.
    static constexpr int cMaxBindRetries = 100;
    static constexpr int cAcceptRetryWaitMs = tx::AcceptStreak::cRetryWaitMs;

    explicit TcpIpListener(boost::asio::io_service& service);
    ~TcpIpListener() override;

    // Opens, binds (no address reuse) and listens (backlog 5) on the network thread, then
    // accepts until closed. Callbacks are queued, never called directly: `listening` with the
    // URL actually bound (its port the one the system chose for port 0, or the random port
    // of a retry) on the calling thread; `accepted` once per client and `stopped` once, when
    // accepting ends, on the network thread. A listen that cannot start ends in `stopped`
    // with sl_ConnectionRefused (100202), or sl_InvalidServerAddress (100245) for a host
    // that is no dotted IPv4 address. An accept that fails for want of descriptors or memory
    // does not end accepting: the next one follows cAcceptRetryWaitMs later, when the shortage
    // may be over; nor does one that failed for its connection, whose next follows as much later.
    // Listen again only after the stop.
    void listen(const Url& local, const SocketCallback& accepted, const ListeningCallback& listening,
                const StopCallback& stopped);
    // Ends accepting: the stop callback follows with sl_ConnectionClosed (100200). Nothing
    // while not accepting.
    void close();
    State state() const { return mState.load(); }

    // A copy of the URL with a port from 1024 to 65534 taken from rand().
    static Url pickAnotherPortByRandom(const Url& url);
    static Url incrementPort(const Url& url);
    TcpSocket* createSocket();

private:
    using Acceptor = boost::asio::ip::tcp::acceptor;
    struct Callbacks;

    void startListening(Url local, const std::shared_ptr<Callbacks>& callbacks);
    // Opens, binds and listens; the URL takes the port actually bound.
    boost::system::error_code openAcceptor(Url& local);
    void awaitNextClient(const std::shared_ptr<Callbacks>& callbacks);
    void onAccept(const boost::system::error_code& error, const hx::AliveCheck& alive,
                  const std::shared_ptr<Acceptor>& acceptor, std::unique_ptr<TcpSocket> socket,
                  const std::shared_ptr<Callbacks>& callbacks);
    void awaitNextClientLater(const std::shared_ptr<Callbacks>& callbacks);
    void closeAcceptor();

    boost::asio::io_service& mService;
    std::shared_ptr<Acceptor> mAcceptor; // used on the network thread only
    // Likewise; made at the first retry, when the io service's reactor is there: made with the
    // listener, it would make that reactor, which takes descriptors that may be short.
    std::unique_ptr<boost::asio::steady_timer> mAcceptRetry;
    tx::AcceptStreak mFailedAccepts{"the listener"}; // likewise
    std::atomic<State> mState{NotAccepting};
    hx::AliveCheck mAlive;
};

} // namespace sl
