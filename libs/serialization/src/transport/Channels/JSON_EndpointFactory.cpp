#include "transport/Channels/JSON_EndpointFactory.h"

#include "transport/Channels/LoopObject.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"

#include "log/FullLog.h"
#include "threading/Posting.h"
#include "tunnel/CloseOnExec.h"

#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>

#include <algorithm>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sl {

using namespace boost::placeholders;

JSON_EndpointFactory::JSON_EndpointFactory() = default;

JSON_EndpointFactory::~JSON_EndpointFactory()
{
    // The callbacks use this factory: the network thread ends before it goes, and the stacks
    // still opening or closing are dropped once nothing runs on that thread any more, while
    // their sockets' service is still there.
    shutDown();
    mOpening.clear();
    dropClosingStacks();
    if (mLocalAcceptor) {
        mLocalAcceptor.reset();
        ::unlink(mLocalPath.c_str());
    }
}

void JSON_EndpointFactory::connect(const Url& url, const StackBuilder& build, const EstablishedCallback& onEstablished,
                                   const ErrorCallback& onError)
{
    if (!networkThreadRunsOrFails(onError))
        return;
    tryCreateTcpIpConnector().connect(
        url, boost::bind(&JSON_EndpointFactory::onSocketConnected, this, _1, build, onEstablished, onError), onError);
}

void JSON_EndpointFactory::listen(const Url& url, const StackBuilder& build, const EstablishedCallback& onEstablished,
                                  const ListeningCallback& onListening, const ErrorCallback& onError)
{
    startListening(url, boost::bind(&JSON_EndpointFactory::onSocketAccepted, this, _1, build, onEstablished),
                   onListening, onError);
}

void JSON_EndpointFactory::onSocketConnected(TcpSocket* socket, const StackBuilder& build,
                                             const EstablishedCallback& onEstablished, const ErrorCallback& onError)
{
    openStack(socket, false, build, onEstablished, onError);
}

void JSON_EndpointFactory::onSocketAccepted(TcpSocket* socket, const StackBuilder& build,
                                            const EstablishedCallback& onEstablished)
{
    // The failure of an accepted stack's open goes to no user: its stack is dropped.
    openStack(socket, true, build, onEstablished, ErrorCallback());
}

void JSON_EndpointFactory::openStack(TcpSocket* socket, bool accepting, const StackBuilder& build,
                                     const EstablishedCallback& onEstablished, const ErrorCallback& onError)
{
    // Calls and answers are small texts that wait for each other: none of them may wait for
    // the acknowledgement of the one before.
    boost::system::error_code ignored;
    socket->set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    Adapter adapter;
    build(&adapter, socket);
    if (adapter)
        openStack(adapter, accepting, onEstablished, onError);
}

void JSON_EndpointFactory::openStack(const Adapter& adapter, bool accepting, const EstablishedCallback& onEstablished,
                                     const ErrorCallback& onError)
{
    JSON2TransportLayerAdapter* key = adapter.get();
    mOpening[key] = adapter;
    mBuilt.erase(std::remove_if(mBuilt.begin(), mBuilt.end(), [](const auto& built) { return built.expired(); }),
                 mBuilt.end());
    mBuilt.push_back(adapter->closeHold());
    // The callbacks name the stack without holding it, so a stack whose open never ends does
    // not hold itself.
    const auto opened = boost::bind(&JSON_EndpointFactory::onStackOpened, this, key, onEstablished);
    const auto failed = boost::bind(&JSON_EndpointFactory::onStackFailed, this, key, onError, _1);
    if (accepting)
        adapter->accept(opened, failed);
    else
        adapter->connect(opened, failed);
}

JSON_EndpointFactory::Adapter JSON_EndpointFactory::takeOpening(JSON2TransportLayerAdapter* adapter)
{
    const auto found = mOpening.find(adapter);
    if (found == mOpening.end())
        return Adapter();
    Adapter held = found->second;
    mOpening.erase(found);
    return held;
}

void JSON_EndpointFactory::onStackOpened(JSON2TransportLayerAdapter* adapter, const EstablishedCallback& onEstablished)
{
    const Adapter held = takeOpening(adapter);
    if (held)
        onEstablished(held);
}

void JSON_EndpointFactory::onStackFailed(JSON2TransportLayerAdapter* adapter, const ErrorCallback& onError,
                                         hx::ErrorID error)
{
    const Adapter held = takeOpening(adapter);
    if (held && !onError.empty())
        onError(error);
}

// A close lingering for the peer's end, or still queued, waits for completions that the ended
// thread will never run: its stack would hold itself, and its socket, for good.
void JSON_EndpointFactory::dropClosingStacks()
{
    for (const auto& built : mBuilt)
        if (const auto hold = built.lock())
            hold->release();
    mBuilt.clear();
}

namespace {

void localChannelQueueOn(const SmartPtr<hx::threading::ThreadInfo>& thread, const boost::function<void()>& call)
{
    const auto box = hx::delegate::makeFunctorBox(call);
    if (!thread || !hx::threading::post2thread(thread, box))
        hx::threading::post2current(box);
}

// A path that does not fit a local socket's address with its closing zero (below a runtime
// folder with a long name): asio would throw for it out of the handler, whose caller then
// never heard of the listen or connect.
boost::system::error_code localPathError(const std::string& path)
{
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return boost::asio::error::name_too_long;
    return {};
}

} // namespace

void JSON_EndpointFactory::listenLocal(const std::string& path, const EstablishedCallback& onEstablished,
                                       const LocalListeningCallback& onListening, const ErrorCallback& onError)
{
    if (!networkThreadRunsOrFails(onError))
        return;
    const SmartPtr<hx::threading::ThreadInfo> owner = hx::threading::currentThreadInfo();
    boost::asio::post(ioService(), [this, path, onEstablished, onListening, onError, owner] {
        const hx::ErrorID error = openLocalAcceptor(path);
        if (error != hx::NoError) {
            localChannelQueueOn(owner, [onError, error] { onError(error); });
            return;
        }
        localChannelQueueOn(owner, [onListening, path] { onListening(path); });
        awaitNextLocalPeer(onEstablished);
    });
}

hx::ErrorID JSON_EndpointFactory::openLocalAcceptor(const std::string& path)
{
    using Protocol = boost::asio::local::stream_protocol;
    if (const boost::system::error_code tooLong = localPathError(path)) {
        // No shortage: waiting will not make the path fit, so the listen fails for good.
        hx::FullLog(hx::LogError) << "cannot listen at " << path << ": " << tooLong.message();
        return hx::sl_ConnectionRefused;
    }
    // Only a socket file may be replaced: whatever else is there stays, and listening fails.
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) == 0 && S_ISSOCK(seen.st_mode))
        ::unlink(path.c_str());
    boost::system::error_code error;
    std::unique_ptr<Protocol::acceptor> acceptor = makeOnLoop<Protocol::acceptor>(ioService(), error);
    if (!error)
        tx::openCloseOnExec(*acceptor, Protocol(), error);
    if (error) {
        hx::FullLog(hx::LogError) << "cannot listen at " << path << ": " << error.message();
        // Out of descriptors or memory, the caller may try again later; else the socket is refused.
        const hx::ErrorID why = TcpIpConnector::socketOpenError(error);
        return why == hx::sl_InsufficientRessources ? why : hx::sl_ConnectionRefused;
    }
    acceptor->bind(Protocol::endpoint(path), error);
    if (error) {
        hx::FullLog(hx::LogError) << "cannot listen at " << path << ": " << error.message();
        return hx::sl_ConnectionRefused;
    }
    ::chmod(path.c_str(), 0600);
    acceptor->listen(boost::asio::socket_base::max_listen_connections, error);
    if (error) {
        ::unlink(path.c_str());
        return hx::sl_ConnectionRefused;
    }
    mLocalAcceptor = std::move(acceptor);
    ++mLocalListens;
    mLocalPath = path;
    return hx::NoError;
}

// An accept answered at once completes later, on its way when a later listen may have replaced
// its acceptor: it is followed up only within its own listen, and a peer it took for a replaced
// listen is closed unread, as the TCP listener closes one.
void JSON_EndpointFactory::awaitNextLocalPeer(const EstablishedCallback& onEstablished)
{
    auto socket = std::make_shared<LocalSocket>(ioService());
    const unsigned listen = mLocalListens;
    mLocalAcceptor->async_accept(*socket, [this, socket, listen, onEstablished](const boost::system::error_code& error) {
        if (error == boost::asio::error::operation_aborted || listen != mLocalListens)
            return;
        if (error)
            return awaitNextLocalPeerLater(onEstablished);
        onLocalPeer(socket, onEstablished);
        awaitNextLocalPeer(onEstablished);
    });
}

// Short of descriptors or memory, or with every accept refused (a filter of the process's calls
// or a security hook, for as long as it lasts), the peer waits in the backlog, and an accept at
// once would fail again at once: after any failed accept the next one waits as the TCP
// listener's does. The wait is of its listen alone: a later listen's acceptor may be made where
// this one's was.
void JSON_EndpointFactory::awaitNextLocalPeerLater(const EstablishedCallback& onEstablished)
{
    const unsigned listen = mLocalListens;
    if (!mLocalAcceptRetry)
        mLocalAcceptRetry = std::make_unique<boost::asio::steady_timer>(ioService());
    mLocalAcceptRetry->expires_after(std::chrono::milliseconds(TcpIpListener::cAcceptRetryWaitMs));
    mLocalAcceptRetry->async_wait([this, listen, onEstablished](const boost::system::error_code& error) {
        if (!error && listen == mLocalListens)
            awaitNextLocalPeer(onEstablished);
    });
}

void JSON_EndpointFactory::onLocalPeer(const std::shared_ptr<LocalSocket>& socket,
                                       const EstablishedCallback& onEstablished)
{
    auto owned = std::make_unique<LocalSocket>(std::move(*socket));
    tx::setCloseOnExec(owned->native_handle());
    // The failure of an accepted stack's open goes to no user: its stack is dropped.
    openLocalStack(std::move(owned), true, onEstablished, ErrorCallback());
}

void JSON_EndpointFactory::connectLocal(const std::string& path, const EstablishedCallback& onEstablished,
                                        const ErrorCallback& onError)
{
    if (!networkThreadRunsOrFails(onError))
        return;
    boost::asio::post(ioService(), [this, path, onEstablished, onError] {
        boost::system::error_code error = localPathError(path);
        std::unique_ptr<LocalSocket> socket = error ? nullptr : makeOnLoop<LocalSocket>(ioService(), error);
        if (!error)
            tx::openCloseOnExec(*socket, boost::asio::local::stream_protocol(), error);
        if (!error)
            socket->connect(boost::asio::local::stream_protocol::endpoint(path), error);
        if (error) {
            onError(hx::sl_ConnectionRefused);
            return;
        }
        openLocalStack(std::move(socket), false, onEstablished, onError);
    });
}

void JSON_EndpointFactory::openLocalStack(std::unique_ptr<LocalSocket> socket, bool accepting,
                                          const EstablishedCallback& onEstablished, const ErrorCallback& onError)
{
    unsigned int user = 0;
    if (!peerUser(socket->native_handle(), user) || user != ::geteuid()) {
        hx::FullLog(hx::LogError) << "local channel closed: its peer runs as user " << user << ", not as this user";
        boost::system::error_code ignored;
        socket->close(ignored);
        if (!onError.empty())
            onError(hx::sl_ConnectionRefused);
        return;
    }
    Adapter adapter = JSON2TransportLayerAdapter::create();
    adapter->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket.release())));
    openStack(adapter, accepting, onEstablished, onError);
}

bool JSON_EndpointFactory::peerUser(int descriptor, unsigned int& user)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return false;
    user = credentials.uid;
    return true;
}

void JSON_EndpointFactory::createTcpIpStack(Adapter* out, TcpSocket* const& socket)
{
    *out = JSON2TransportLayerAdapter::create();
    (*out)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

void JSON_EndpointFactory::createTcpIpStackOverSocks5(Adapter* out, TcpSocket* const& socket, const Url& target,
                                                      const std::string& login, const std::string& password)
{
    *out = JSON2TransportLayerAdapter::create();
    (*out)->append(SmartPtr<TransportLayer>(Socks5ClientLayer::create(target, login, password)));
    (*out)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

void JSON_EndpointFactory::createTcpIpStackWithToken(Adapter* out, TcpSocket* const& socket, const std::string& token)
{
    *out = JSON2TransportLayerAdapter::create();
    (*out)->append(SmartPtr<TransportLayer>(SessionTokenCheckLayer::create(token)));
    (*out)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

void JSON_EndpointFactory::createTcpIpStackOverSocks5WithToken(Adapter* out, TcpSocket* const& socket,
                                                               const Url& target, const std::string& login,
                                                               const std::string& password, const std::string& token)
{
    *out = JSON2TransportLayerAdapter::create();
    (*out)->append(SmartPtr<TransportLayer>(SessionTokenCheckLayer::create(token)));
    (*out)->append(SmartPtr<TransportLayer>(Socks5ClientLayer::create(target, login, password)));
    (*out)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

} // namespace sl
