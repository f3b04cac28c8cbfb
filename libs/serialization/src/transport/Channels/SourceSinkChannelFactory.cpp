#include "transport/Channels/SourceSinkChannelFactory.h"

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

SourceSinkChannelFactory::AdapterHandle SourceSinkChannelFactory::compressingAdapter()
{
    return SourceSink2TransportLayerAdapter::create_wCompression(NETWORK_CHANNEL_CONNECTOR, kCompressionLevel, 1);
}

void SourceSinkChannelFactory::createTcpIpStack(AdapterHandle* handle, TcpSocket* socket)
{
    *handle = compressingAdapter();
    (*handle)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

void SourceSinkChannelFactory::createTcpIpStackwoCompression(AdapterHandle* handle, TcpSocket* socket)
{
    *handle = SourceSink2TransportLayerAdapter::create_woCompression(NETWORK_CHANNEL_CONNECTOR, 0);
    (*handle)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}
} // namespace sl
