#include "transport/Channels/SourceSinkChannelFactory.h"

#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"
#include "transport/ConnectorBehaviour.h"

namespace sl {

SourceSinkChannelFactory::SourceSinkChannelFactory() = default;

SourceSinkChannelFactory::~SourceSinkChannelFactory()
{
    // No socket callback reaches this factory's members once it is half gone.
    shutDown();
}

void SourceSinkChannelFactory::connect(const Url& url, const StackBuilder& builder,
                                       const AdapterCallback& onEstablished, const ErrorCallback& onError)
{
    if (!networkThreadRunsOrFails(onError))
        return;
    tryCreateTcpIpConnector().connect(
        url, [this, builder, onEstablished, onError](TcpSocket* socket) {
            onSocketConnected(socket, builder, onEstablished, onError);
        },
        onError);
}

void SourceSinkChannelFactory::onSocketConnected(TcpSocket* socket, const StackBuilder& builder,
                                                 const AdapterCallback& onEstablished, const ErrorCallback& onError)
{
    AdapterHandle adapter;
    builder(&adapter, socket);
    adapter->connect([adapter, onEstablished] { onEstablished(adapter); }, onError);
}

void SourceSinkChannelFactory::listen(const Url& url, const StackBuilder& builder, const AdapterCallback& onAccepted,
                                      const TcpIpListener::ListeningCallback& onListening,
                                      const ErrorCallback& onError)
{
    startListening(
        url, [this, builder, onAccepted](TcpSocket* socket) { onSocketAccepted(socket, builder, onAccepted); },
        onListening, onError);
}

void SourceSinkChannelFactory::onSocketAccepted(TcpSocket* socket, const StackBuilder& builder,
                                                const AdapterCallback& onAccepted)
{
    AdapterHandle adapter;
    builder(&adapter, socket);
    adapter->accept([adapter, onAccepted] { onAccepted(adapter); }, TransportLayer::FailureCallback());
}

SmartPtr<TransportLayer> SourceSinkChannelFactory::tcpLayer(TcpSocket* socket)
{
    // Frames are small and acknowledged: waiting for more bytes to fill a segment would
    // hold them back until the peer's delayed acknowledgement.
    boost::system::error_code ignored;
    socket->set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    return SmartPtr<TransportLayer>(new TcpIpLayer(socket));
}

SourceSinkChannelFactory::AdapterHandle SourceSinkChannelFactory::compressingAdapter()
{
    return SourceSink2TransportLayerAdapter::create_wCompression(NETWORK_CHANNEL_CONNECTOR, kCompressionLevel, 1);
}

void SourceSinkChannelFactory::createTcpIpStack(AdapterHandle* handle, TcpSocket* socket)
{
    *handle = compressingAdapter();
    (*handle)->append(tcpLayer(socket));
}

void SourceSinkChannelFactory::createTcpIpStackwoCompression(AdapterHandle* handle, TcpSocket* socket)
{
    *handle = SourceSink2TransportLayerAdapter::create_woCompression(NETWORK_CHANNEL_CONNECTOR, 0);
    (*handle)->append(tcpLayer(socket));
}

void SourceSinkChannelFactory::createTcpIpStackWithSessionToken(AdapterHandle* handle, TcpSocket* socket,
                                                                const std::string& token)
{
    *handle = compressingAdapter();
    (*handle)->append(SmartPtr<TransportLayer>(SessionTokenCheckLayer::create(token)));
    (*handle)->append(tcpLayer(socket));
}

void SourceSinkChannelFactory::createTcpIpStackOverSocks5(AdapterHandle* handle, TcpSocket* socket, const Url& target,
                                                          const std::string& login, const std::string& password)
{
    *handle = compressingAdapter();
    (*handle)->append(SmartPtr<TransportLayer>(Socks5ClientLayer::create(target, login, password)));
    (*handle)->append(tcpLayer(socket));
}

void SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken(AdapterHandle* handle, TcpSocket* socket,
                                                                          const Url& target, const std::string& login,
                                                                          const std::string& password,
                                                                          const std::string& token)
{
    *handle = compressingAdapter();
    (*handle)->append(SmartPtr<TransportLayer>(SessionTokenCheckLayer::create(token)));
    (*handle)->append(SmartPtr<TransportLayer>(Socks5ClientLayer::create(target, login, password)));
    (*handle)->append(tcpLayer(socket));
}

} // namespace sl
