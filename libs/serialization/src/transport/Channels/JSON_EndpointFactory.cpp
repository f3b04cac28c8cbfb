#include "transport/Channels/JSON_EndpointFactory.h"

#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"

#include <boost/bind/bind.hpp>

namespace sl {

using namespace boost::placeholders;

JSON_EndpointFactory::JSON_EndpointFactory() = default;

JSON_EndpointFactory::~JSON_EndpointFactory()
{
    // The callbacks use this factory: the network thread ends before it goes, and the stacks
    // still opening are dropped once nothing runs on that thread any more.
    shutDown();
    mOpening.clear();
}

void JSON_EndpointFactory::connect(const Url& url, const StackBuilder& build, const EstablishedCallback& onEstablished,
                                   const ErrorCallback& onError)
{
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
    Adapter adapter;
    build(&adapter, socket);
    if (!adapter)
        return;
    JSON2TransportLayerAdapter* key = adapter.get();
    mOpening[key] = adapter;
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

} // namespace sl
