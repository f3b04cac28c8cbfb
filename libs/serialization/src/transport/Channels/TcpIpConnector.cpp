#include "transport/Channels/TcpIpConnector.h"

#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "threading/Posting.h"
#include "transport/Channels/LoopObject.h"
#include "tunnel/CloseOnExec.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

#include <cerrno>
#include <cstdlib>
#include <future>

namespace sl {

void runOnNetworkThread(boost::asio::io_service& service, const boost::function<void()>& fn)
{
    if (service.get_executor().running_in_this_thread() || service.stopped()) {
        fn();
        return;
    }
    std::promise<void> done;
    boost::asio::post(service, [&fn, &done] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

namespace {


// The IPv4 endpoint of a URL; false for a host that is no dotted IPv4 address or a port
// outside 0 to 65535.
bool endpointOf(const Url& url, boost::asio::ip::tcp::endpoint& endpoint)
{
    boost::system::error_code error;
    const boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(url.getServer(), error);
    const int port = url.getPortAsInt();
    if (error || port < 0 || port > 65535)
        return false;
    endpoint = boost::asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port));
    return true;
}

// Queues the call on the given thread, or on the calling one when that refuses or is none.
void queueOn(const SmartPtr<hx::threading::ThreadInfo>& thread, const boost::function<void()>& call)
{
    SmartPtr<hx::delegate::Foo_w_ArgsBase> box = hx::delegate::makeFunctorBox(call);
    if (!thread || !hx::threading::post2thread(thread, box))
        hx::threading::post2current(hx::delegate::makeFunctorBox(call));
}

} // namespace

// ---------------------------------------------------------------------------------------
// TcpIpConnector

struct TcpIpConnector::Attempt {
    std::unique_ptr<TcpSocket> socket;
    boost::system::error_code notMade; // why there is no socket
    Url target;
    SocketCallback connected;
    boost::function<void(hx::ErrorID)> failure;
    hx::AliveCheck alive;
};

TcpIpConnector::TcpIpConnector(boost::asio::io_service& service) : mService(service) {}

// No callback starts once the token is gone; one already running ends before the wait does.
TcpIpConnector::~TcpIpConnector()
{
    mAlive.release();
    runOnNetworkThread(mService, [] {});
    disconnect_all();
}

void TcpIpConnector::connect(const Url& target, const SocketCallback& connected,
                             const boost::function<void(hx::ErrorID)>& failure)
{
    boost::system::error_code notMade;
    std::unique_ptr<TcpSocket> socket = makeOnLoop<TcpSocket>(mService, notMade);
    auto attempt = std::shared_ptr<Attempt>(new Attempt{std::move(socket), notMade, target, connected, failure, mAlive});
    boost::asio::post(mService, [attempt] { connectSocket(attempt); });
}

void TcpIpConnector::connectSocket(const std::shared_ptr<Attempt>& attempt)
{
    if (!attempt->alive.isAlive())
        return;
    boost::asio::ip::tcp::endpoint endpoint;
    if (!endpointOf(attempt->target, endpoint)) {
        hx::FullLog(hx::LogRaw) << "connection establishment failed , no IPv4 address: " << attempt->target.toString();
        fail(attempt, hx::sl_InvalidServerAddress);
        return;
    }
    boost::system::error_code error = attempt->notMade;
    if (!error && !attempt->socket->is_open())
        tx::openCloseOnExec(*attempt->socket, boost::asio::ip::tcp::v4(), error);
    if (error) {
        hx::FullLog(hx::LogRaw) << "connection establishment failed , no socket: " << error.message() << "\n";
        attempt->socket.reset();
        fail(attempt, socketOpenError(error));
        return;
    }
    attempt->socket->async_connect(endpoint,
                                   [attempt](const boost::system::error_code& e) { onConnected(attempt, e); });
}

// A socket that could not be made is no refusal of the server's: the process or the system is
// out of descriptors or memory, or something else of this machine's failed.
hx::ErrorID TcpIpConnector::socketOpenError(const boost::system::error_code& error)
{
    switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return hx::sl_InsufficientRessources;
    default:
        return hx::hx_UnknownOsNetworkError;
    }
}

hx::ErrorID TcpIpConnector::portSearchError(int socketError)
{
    if (socketError == 0)
        return hx::sl_AddrInUse;
    return socketOpenError(boost::system::error_code(socketError, boost::system::system_category()));
}

void TcpIpConnector::fail(const std::shared_ptr<Attempt>& attempt, hx::ErrorID reason)
{
    if (!attempt->failure.empty())
        attempt->failure(reason);
}

void TcpIpConnector::onConnected(const std::shared_ptr<Attempt>& attempt, const boost::system::error_code& error)
{
    if (!attempt->alive.isAlive())
        return; // the connector is gone: the socket closes with the attempt
    if (error) {
        hx::FullLog(hx::LogRaw) << "connection establishment failed , error " << error.category().name() << ":"
                                << error.value() << "\n";
        attempt->socket.reset();
        fail(attempt, hx::sl_ConnectionRefused);
        return;
    }
    if (!attempt->connected.empty())
        attempt->connected(attempt->socket.release());
}

// ---------------------------------------------------------------------------------------
// TcpIpListener

struct TcpIpListener::Callbacks {
    SocketCallback accepted;
    ListeningCallback listening;
    StopCallback stopped;
    SmartPtr<hx::threading::ThreadInfo> caller; // where `listening` goes
};

TcpIpListener::TcpIpListener(boost::asio::io_service& service) : mService(service) {}

TcpIpListener::~TcpIpListener()
{
    mAlive.release();
    runOnNetworkThread(mService, [this] {
        closeAcceptor();
        mAcceptor.reset();
        mAcceptRetry.reset();
    });
    disconnect_all();
}

void TcpIpListener::listen(const Url& local, const SocketCallback& accepted, const ListeningCallback& listening,
                           const StopCallback& stopped)
{
    auto callbacks =
        std::make_shared<Callbacks>(Callbacks{accepted, listening, stopped, hx::threading::currentThreadInfo()});
    hx::AliveCheck alive(mAlive);
    boost::asio::post(mService, [this, alive, local, callbacks] {
        if (alive.isAlive())
            startListening(local, callbacks);
    });
}

void TcpIpListener::close()
{
    hx::AliveCheck alive(mAlive);
    boost::asio::post(mService, [this, alive] {
        if (alive.isAlive() && state() != NotAccepting)
            closeAcceptor(); // the pending accept completes cancelled and reports the stop
    });
}

Url TcpIpListener::pickAnotherPortByRandom(const Url& url)
{
    Url other(url);
    other.setPort(static_cast<unsigned>(std::rand() % 64511 + 1024));
    return other;
}

Url TcpIpListener::incrementPort(const Url& url)
{
    Url other(url);
    other.setPort(static_cast<unsigned>(url.getPortAsInt() + 1));
    return other;
}

TcpSocket* TcpIpListener::createSocket()
{
    return new TcpSocket(mService);
}

void TcpIpListener::startListening(Url local, const std::shared_ptr<Callbacks>& callbacks)
{
    boost::asio::ip::tcp::endpoint endpoint;
    hx::ErrorID failure = hx::NoError;
    if (!endpointOf(local, endpoint))
        failure = hx::sl_InvalidServerAddress;
    for (int retry = 0; failure == hx::NoError; ++retry) {
        const boost::system::error_code error = openAcceptor(local);
        if (!error)
            break;
        hx::FullLog(hx::LogProfile) << "listen on " << local.toString() << " failed, error " << error.message();
        if (error != boost::asio::error::address_in_use || retry == cMaxBindRetries)
            failure = hx::sl_ConnectionRefused;
        else
            local = pickAnotherPortByRandom(local);
    }
    if (failure != hx::NoError) {
        mAcceptor.reset();
        mState = NotAccepting;
        queueOn({}, hx::delegate::makeABind(callbacks->stopped, failure));
        return;
    }
    mState = Accepting;
    queueOn(callbacks->caller, hx::delegate::makeABind(callbacks->listening, local));
    awaitNextClient(callbacks);
}

boost::system::error_code TcpIpListener::openAcceptor(Url& local)
{
    boost::asio::ip::tcp::endpoint endpoint;
    endpointOf(local, endpoint);
    boost::system::error_code error;
    std::shared_ptr<Acceptor> acceptor = makeOnLoop<Acceptor>(mService, error);
    mAcceptor = acceptor; // a previous acceptor closes as it is released
    if (!error)
        tx::openCloseOnExec(*acceptor, boost::asio::ip::tcp::v4(), error);
    if (!error)
        acceptor->set_option(boost::asio::socket_base::reuse_address(false), error);
    if (!error)
        acceptor->bind(endpoint, error);
    if (!error)
        acceptor->listen(5, error);
    if (!error) {
        const boost::asio::ip::tcp::endpoint bound = acceptor->local_endpoint(error);
        if (!error)
            local.setPort(bound.port());
    }
    return error;
}

void TcpIpListener::awaitNextClient(const std::shared_ptr<Callbacks>& callbacks)
{
    auto socket = std::shared_ptr<TcpSocket>(createSocket());
    std::shared_ptr<Acceptor> acceptor = mAcceptor;
    hx::AliveCheck alive(mAlive);
    acceptor->async_accept(*socket, [this, alive, acceptor, socket, callbacks](const boost::system::error_code& error) {
        if (alive.isAlive()) // the listener may be gone: no member is touched then
            onAccept(error, alive, acceptor, std::unique_ptr<TcpSocket>(new TcpSocket(std::move(*socket))), callbacks);
    });
}

void TcpIpListener::onAccept(const boost::system::error_code& error, const hx::AliveCheck& alive,
                             const std::shared_ptr<Acceptor>& acceptor, std::unique_ptr<TcpSocket> socket,
                             const std::shared_ptr<Callbacks>& callbacks)
{
    if (!alive.isAlive() || acceptor != mAcceptor)
        return; // the listener is gone, or listens anew
    const tx::AcceptFailure failure = tx::acceptFailureOf(error);
    if (failure == tx::AcceptFailure::Shortage || failure == tx::AcceptFailure::ForItsConnection) {
        const std::string news = mFailedAccepts.failed(failure, error.message());
        if (!news.empty())
            hx::FullLog(failure == tx::AcceptFailure::Shortage ? hx::LogError : hx::LogWarning) << news;
        awaitNextClientLater(callbacks);
        return;
    }
    if (error) {
        mState = NotAccepting;
        mAcceptor.reset();
        queueOn({}, hx::delegate::makeABind(callbacks->stopped, hx::sl_ConnectionClosed));
        return;
    }
    if (const std::string news = mFailedAccepts.accepted(); !news.empty())
        hx::FullLog(hx::LogWarning) << news;
    tx::setCloseOnExec(socket->native_handle());
    // Held until the queued call hands it over, so a call that never runs does not leak it.
    auto handOver = std::make_shared<std::unique_ptr<TcpSocket>>(std::move(socket));
    queueOn({}, [callbacks, handOver] {
        if (!callbacks->accepted.empty())
            callbacks->accepted(handOver->release());
    });
    awaitNextClient(callbacks);
}

// An accept at once would fail again at once for as long as the shortage or the refusal lasts.
void TcpIpListener::awaitNextClientLater(const std::shared_ptr<Callbacks>& callbacks)
{
    const std::shared_ptr<Acceptor> acceptor = mAcceptor;
    hx::AliveCheck alive(mAlive);
    if (!mAcceptRetry)
        mAcceptRetry = std::make_unique<boost::asio::steady_timer>(mService);
    mAcceptRetry->expires_after(std::chrono::milliseconds(cAcceptRetryWaitMs));
    // Also when close cancels the wait: the accept on the closed acceptor then reports the stop.
    mAcceptRetry->async_wait([this, alive, acceptor, callbacks](const boost::system::error_code&) {
        if (alive.isAlive() && acceptor == mAcceptor)
            awaitNextClient(callbacks);
    });
}

void TcpIpListener::closeAcceptor()
{
    if (mAcceptRetry)
        mAcceptRetry->cancel();
    if (!mAcceptor)
        return;
    boost::system::error_code ignored;
    mAcceptor->close(ignored);
}

} // namespace sl
