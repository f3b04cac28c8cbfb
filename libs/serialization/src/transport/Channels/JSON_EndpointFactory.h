#pragma once
// Makes JSON transport stacks over TCP: as the connecting side it connects a socket and builds
// a stack on it, straight or through a SOCKS5 proxy; as the listening side it builds one stack
// for every accepted connection. Each stack reaches its user, opened, as the adapter at its
// top; failures reach the user as an hx::ErrorID, unchanged from the connector, the stack's
// open (such as a SOCKS5 exchange) or the listener.
//
// The user chooses straight or SOCKS5 by the stack builder it passes: `createTcpIpStack`, or
// `createTcpIpStackOverSocks5` bound with the endpoint behind the proxy and the proxy's login
// and password, with the proxy's own address as the URL to connect to.
//
// Threads: `connect` and `listen` are called on the owner thread (the one that made the
// factory). The builder, the stack's open, `onEstablished` and a connect's `onError` run on
// the network thread, which is the worker thread of every stack built here; `onListening` and
// a listen's `onError` (the listener's stop) run on the owner thread. Users that need another
// thread bind their callbacks to it. While the network thread cannot be made (a process limit)
// every connect and listen, local ones too, fails on the owner thread with
// sl_InsufficientRessources; the thread is made at the next one once it can be.
//
// Local channels: `listenLocal` and `connectLocal` do the same over a Unix-domain socket at a
// path, for the product's own processes of one user. Both sides ask the kernel who the peer is
// (SO_PEERCRED) as soon as the socket is connected, and close it before a byte is read or
// written when the peer runs as another user than this process's effective user.
//
// Lifetime: keep the factory while any of its stacks is in use. Stacks still opening hold
// themselves in the factory until their open ends; destroying the factory stops its thread
// and drops them without a callback, as it drops the stacks whose close is still under way,
// which then never report their end. Let go of a stack whose close is under way before the
// factory too: one still held elsewhere when the factory goes is destroyed later on a socket
// service that is gone. One listener at a time: listen again after its stop.

#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/function.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sl {

class JSON_EndpointFactory : public TransportEndpointFactoryBase {
public:
    using Adapter = SmartPtr<JSON2TransportLayerAdapter>;
    using StackBuilder = boost::function<void(Adapter* out, TcpSocket* socket)>;
    using EstablishedCallback = boost::function<void(const Adapter& adapter)>;
    using ListeningCallback = boost::function<void(const Url& address)>;
    using ErrorCallback = boost::function<void(hx::ErrorID error)>;
    using LocalSocket = boost::asio::local::stream_protocol::socket;
    using LocalListeningCallback = boost::function<void(const std::string& path)>;

    JSON_EndpointFactory();
    ~JSON_EndpointFactory() override;

    // `build`, `onEstablished` and `onError` must not be empty.
    void connect(const Url& url, const StackBuilder& build, const EstablishedCallback& onEstablished,
                 const ErrorCallback& onError);
    void listen(const Url& url, const StackBuilder& build, const EstablishedCallback& onEstablished,
                const ListeningCallback& onListening, const ErrorCallback& onError);

    // Listens at path: a socket file left there by an ended process is replaced, the new one
    // is made 0600. `onListening` (with the path) or `onError` (sl_InsufficientRessources when
    // no socket can be made for want of descriptors or memory, sl_ConnectionRefused when it
    // cannot be made or bound for another reason) follows on the owner thread; every accepted
    // peer of this user becomes a stack opened in the accepting role and reaches `onEstablished`
    // on the network thread; peers of other users are closed and logged. The file is removed
    // with the factory.
    void listenLocal(const std::string& path, const EstablishedCallback& onEstablished,
                     const LocalListeningCallback& onListening, const ErrorCallback& onError);
    // Connects to the socket at path; a server that runs as another user is refused, as is a
    // path that cannot be reached: both end in `onError` with sl_ConnectionRefused on the
    // network thread.
    void connectLocal(const std::string& path, const EstablishedCallback& onEstablished, const ErrorCallback& onError);
    // The effective user of the process at the other end of a connected Unix-domain socket;
    // false when the kernel cannot tell.
    static bool peerUser(int descriptor, unsigned int& user);

    // Adapter over a TCP layer on the socket.
    static void createTcpIpStack(Adapter* out, TcpSocket* const& socket);
    // Adapter over a SOCKS5 client layer for the target over a TCP layer on the socket.
    static void createTcpIpStackOverSocks5(Adapter* out, TcpSocket* const& socket, const Url& target,
                                           const std::string& login, const std::string& password);
    // Adapter over a session-token check over a TCP layer on the socket: the connecting side
    // presents the token, the accepting side lets only a peer that knows it through.
    static void createTcpIpStackWithToken(Adapter* out, TcpSocket* const& socket, const std::string& token);
    // The same above a SOCKS5 client layer: the token line follows once the proxy connected.
    static void createTcpIpStackOverSocks5WithToken(Adapter* out, TcpSocket* const& socket, const Url& target,
                                                    const std::string& login, const std::string& password,
                                                    const std::string& token);

private:
    void onSocketConnected(TcpSocket* socket, const StackBuilder& build, const EstablishedCallback& onEstablished,
                           const ErrorCallback& onError);
    void onSocketAccepted(TcpSocket* socket, const StackBuilder& build, const EstablishedCallback& onEstablished);
    // Builds a stack on the socket and opens it in the given role; the stack is held here
    // until its open ends.
    void openStack(TcpSocket* socket, bool accepting, const StackBuilder& build,
                   const EstablishedCallback& onEstablished, const ErrorCallback& onError);
    void openStack(const Adapter& adapter, bool accepting, const EstablishedCallback& onEstablished,
                   const ErrorCallback& onError);
    // Network thread: the local listener's set-up and its accept loop.
    hx::ErrorID openLocalAcceptor(const std::string& path);
    void awaitNextLocalPeer(const EstablishedCallback& onEstablished);
    void awaitNextLocalPeerLater(const EstablishedCallback& onEstablished);
    void onLocalPeer(const std::shared_ptr<LocalSocket>& socket, const EstablishedCallback& onEstablished);
    // Takes a connected local socket into a stack when its peer is of this user.
    void openLocalStack(std::unique_ptr<LocalSocket> socket, bool accepting, const EstablishedCallback& onEstablished,
                        const ErrorCallback& onError);
    void onStackOpened(JSON2TransportLayerAdapter* adapter, const EstablishedCallback& onEstablished);
    void onStackFailed(JSON2TransportLayerAdapter* adapter, const ErrorCallback& onError, hx::ErrorID error);
    // The held stack, taken out of the opening set; empty when it is not there.
    Adapter takeOpening(JSON2TransportLayerAdapter* adapter);
    // Once the network thread has ended: the closes still under way can no longer end.
    void dropClosingStacks();

    std::map<JSON2TransportLayerAdapter*, Adapter> mOpening; // network thread only
    // The close holds of the stacks built here, those of released stacks pruned at each build;
    // network thread only, until it has ended.
    std::vector<std::weak_ptr<JSON2TransportLayerAdapter::CloseHold>> mBuilt;
    std::unique_ptr<boost::asio::local::stream_protocol::acceptor> mLocalAcceptor; // network thread only
    unsigned mLocalListens = 0; // likewise: the count of acceptors made, which names the current one's listen
    std::unique_ptr<boost::asio::steady_timer> mLocalAcceptRetry; // likewise, made as the TCP listener's
    std::string mLocalPath;
};

} // namespace sl
