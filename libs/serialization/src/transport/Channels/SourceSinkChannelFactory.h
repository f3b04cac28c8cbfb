#pragma once
// Makes framed channels: connects to a URL, or accepts connections on one, and puts a stack
// on every TCP socket it gets, a SourceSink2TransportLayerAdapter on top and a TcpIpLayer at
// the bottom. The caller picks what lies between them by passing one of the five stack
// builders, its further arguments bound, with every connect or listen.
//
// Threads: connect and listen are called on the factory's owner thread. Sockets, builders,
// stacks and the start of their open run on the factory's network thread; onEstablished,
// onAccepted and connect's onError run there too. A listener's failure reaches listen's
// onError on the owner thread, after the listener has been deleted. While the network thread
// cannot be made (a process limit) connect and listen fail on the owner thread with
// sl_InsufficientRessources; the thread is made at the next one once it can be.
//
// Lifetime: the factory keeps no stack; a stack being opened is held by its own completion
// until it opens or fails, then by whoever took it in onEstablished or onAccepted. Release
// every stack before the factory: their sockets live on its network thread.

#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <string>

namespace sl {

class SourceSinkChannelFactory : public TransportEndpointFactoryBase {
public:
    using AdapterHandle = SmartPtr<SourceSink2TransportLayerAdapter>;
    // Fills the empty handle with a stack over the connected socket, which it takes over.
    using StackBuilder = boost::function<void(AdapterHandle*, TcpSocket*)>;
    using AdapterCallback = boost::function<void(const AdapterHandle&)>;
    using ErrorCallback = boost::function<void(hx::ErrorID)>;

    // Compression level of every stack with compression.
    static constexpr int kCompressionLevel = 7;

    SourceSinkChannelFactory();
    ~SourceSinkChannelFactory() override;

    // One attempt: onEstablished with the open stack, or onError once with the connector's
    // or the stack's failure. Returns at once.
    void connect(const Url& url, const StackBuilder& builder, const AdapterCallback& onEstablished,
                 const ErrorCallback& onError);
    // Replaces any current listener (it stops first). onAccepted for every accepted
    // connection whose stack opened (stacks that fail to open are dropped unreported),
    // onListening with the URL bound, onError when the listener stops.
    void listen(const Url& url, const StackBuilder& builder, const AdapterCallback& onAccepted,
                const TcpIpListener::ListeningCallback& onListening, const ErrorCallback& onError);

    // Version 1 with compression over a bare TCP layer.
    static void createTcpIpStack(AdapterHandle* handle, TcpSocket* socket);
    // Version 0 without compression over a bare TCP layer.
    static void createTcpIpStackwoCompression(AdapterHandle* handle, TcpSocket* socket);
    // The session-token check between adapter and TCP layer: the connecting side proves that
    // it knows the token the accepting side was built with.
    static void createTcpIpStackWithSessionToken(AdapterHandle* handle, TcpSocket* socket, const std::string& token);
    // A SOCKS5 client between adapter and TCP layer: the connect URL is the proxy's, target is
    // where the proxy is asked to connect.
    static void createTcpIpStackOverSocks5(AdapterHandle* handle, TcpSocket* socket, const Url& target,
                                           const std::string& login, const std::string& password);
    // Session token above SOCKS5: the token line is exchanged once the proxy has connected.
    static void createTcpIpStackOverSocks5WithSessionToken(AdapterHandle* handle, TcpSocket* socket,
                                                           const Url& target, const std::string& login,
                                                           const std::string& password, const std::string& token);

private:
    void onSocketConnected(TcpSocket* socket, const StackBuilder& builder, const AdapterCallback& onEstablished,
                           const ErrorCallback& onError);
    void onSocketAccepted(TcpSocket* socket, const StackBuilder& builder, const AdapterCallback& onAccepted);
    // The adapter every compressing builder puts on top.
    static AdapterHandle compressingAdapter();
    // The bottom layer, sending every write at once (no Nagle delay).
    static SmartPtr<TransportLayer> tcpLayer(TcpSocket* socket);
};

} // namespace sl
