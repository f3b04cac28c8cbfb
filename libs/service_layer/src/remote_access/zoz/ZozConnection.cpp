#include "remote_access/zoz/ZozConnection.h"

#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "log/ObjectLogSite.h"
#include "log/PrintableText.h"
#include "rpc/RPC_Server.h"
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "threading/Threads.h"
#include "time/TimeOutTimer.h"
#include "transport/SourceSinkConnector.h"
#include "transport/ZozHub.h"

#include <boost/bind/bind.hpp>

namespace service {

namespace {

// A call of the receiver's member that runs on the target thread while the receiver keeps
// its connections; once it cuts them the call does nothing.
template <class X, class... A>
boost::function<void(A...)> onThread(X* receiver, void (X::*member)(A...),
                                     const SmartPtr<hx::threading::ThreadInfo>& target)
{
    hx::delegate::signal<void(A...)> call;
    call.connect(receiver, member, target);
    return call;
}

} // namespace

ZozConnection::ZozConnection(ServiceRepository& services, sl::RPC_Server& server, sl::ZozHub& hub)
    : mRpcServer(server), mHub(hub)
{
    // A last reference let go on another thread ends it on the owner thread: a queued
    // delivery's hold can be let go on the factory's network thread, and the end of the
    // connection ends that factory.
    moveToThread(ownerInfo());
    init(services);
}

ZozConnection::~ZozConnection()
{
    exit();
    mNetwork.reset();
}

void ZozConnection::init(ServiceRepository& services)
{
    mState = UNCONNECTED;
    mChannelFactory = new sl::SourceSinkChannelFactory;
    mRpcServer.getOnChangedRouteEvent()->connect(this, &ZozConnection::onLogicalConnect,
                                                ownerInfo());
    mNetwork = services.instance<NetworkConnectionService>();
}

void ZozConnection::connect(const sl::Url& url, const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    if (!url.isValidAddress())
        return post(boost::bind(onFailure, hx::sl_InvalidServerAddress));
    mPendingResultHandlers.push_back({url, onSuccess, onFailure});
    if (mExiting)
        return reportFailure(hx::sl_ObjectIsFinishing);
    switch (mState) {
    case CLOSED:
        // A closed connection is final.
        return reportFailure(hx::sl_WrongState);
    case LOGICAL_CONNECTED:
        return reportChannelID();
    case RAW_CONNECTING:
        // Wanted again before it came up: it stays.
        mCloseWanted = false;
        return;
    case RAW_CONNECTED:
        return;
    case UNCONNECTED:
        // The first caller decides the road, the target and the session token.
        mUrl = url;
        return sl::Url::isLocal(url) ? rawConnectLocal(url) : rawConnectServerOverSocks5(url);
    }
}

void ZozConnection::close()
{
    // The transport is still being made: it goes as soon as it comes up, never carrying
    // anything for the peer.
    if (mState == RAW_CONNECTING)
        mCloseWanted = true;
    if (mBoundConnector)
        mBoundConnector->close(hx::sl_DisconnectByUser);
}

void ZozConnection::exit()
{
    mExiting = true;
    // The callers' callbacks may hold this connection: kept, they would keep it for ever.
    mPendingResultHandlers.clear();
    mPendingCloseHandlers.clear();
    disconnectReceivers();
    // The connector's sockets live on the factory's network thread: they go first.
    bindChannel(SmartPtr<sl::SourceSinkConnector>());
    releaseChannelFactory();
}

void ZozConnection::releaseChannelFactory()
{
    if (!mChannelFactory)
        return;
    // A stack the network thread built may still wait in the owner thread's queue, in a
    // transport answer that reaches nobody now; its socket needs the factory's socket service.
    // The network thread ends here, so nothing joins those answers, and the factory goes
    // behind them in the queue.
    mChannelFactory->shutDown();
    const SmartPtr<sl::SourceSinkChannelFactory> factory = mChannelFactory;
    mChannelFactory.reset();
    post([factory] {});
}

void ZozConnection::disconnectReceivers()
{
    disconnect_all();
    stopTimeOut();
}

void ZozConnection::awaitClose(const ResultHandler& handler)
{
    mPendingCloseHandlers.push_back(handler);
}

int ZozConnection::getConnectorId() const
{
    return mBoundConnector ? mBoundConnector->getChannelId() : cNoConnector;
}

sl::TypeRepository& ZozConnection::typeRepository() const
{
    return *mRpcServer.getTypeRepository();
}

void ZozConnection::switchFromAnyStateToClose(hx::ErrorID error)
{
    mState = CLOSED;
    reportFailure(error);
}

void ZozConnection::rawConnectLocal(const sl::Url& url)
{
    rawConnect(sl::Url::withLoopbackNumber(url), &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
}

void ZozConnection::rawConnectServerOverSocks5(const sl::Url& url)
{
    // A missing proxy shows as a failed transport connect.
    const sl::Url proxy = mNetwork ? mNetwork->localSocks5_IP() : sl::Url();
    rawConnect(proxy, boost::bind(&sl::SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken,
                                  boost::placeholders::_1, boost::placeholders::_2, url, proxy.getLogin(),
                                  proxy.getPassphrase(), url.getPassphrase()));
}

void ZozConnection::rawConnect(const sl::Url& address, const sl::SourceSinkChannelFactory::StackBuilder& builder)
{
    mState = RAW_CONNECTING;
    const SmartPtr<hx::threading::ThreadInfo> owner = ownerInfo();
    startTimeOut();
    mChannelFactory->connect(address, builder, onThread(this, &ZozConnection::onRawConnected, owner),
                             onThread(this, &ZozConnection::onRawConnectFailed, owner));
}

void ZozConnection::onRawConnected(const AdapterHandle& connector)
{
    // Too late: the attempt was given up meanwhile.
    if (mState != RAW_CONNECTING)
        return connector->close(hx::sl_DisconnectByUser);
    if (mCloseWanted)
        return closeComingUp(connector);
    bindChannel(connector);
    if (!connector->isConnected())
        return onRawConnectClosed(connector.get());
    mHub.add(connector);
    mState = RAW_CONNECTED;
}

void ZozConnection::closeComingUp(const AdapterHandle& connector)
{
    connector->close(hx::sl_DisconnectByUser);
    onRawConnectFailed(hx::sl_DisconnectByUser);
}

void ZozConnection::onRawConnectFailed(hx::ErrorID error)
{
    if (mState != RAW_CONNECTING)
        return;
    stopTimeOut();
    switchFromAnyStateToClose(error);
}

void ZozConnection::bindChannel(const SmartPtr<sl::SourceSinkConnector>& connector)
{
    if (mBoundConnector)
        mBoundConnector->getClosedEvent().disconnect(this);
    mBoundConnector = connector;
    if (mBoundConnector)
        mBoundConnector->getClosedEvent().connect(this, &ZozConnection::onRawConnectClosed,
                                                  ownerInfo());
}

void ZozConnection::onLogicalConnect(int connectorId, const std::string& channel, sl::ConnectorState state)
{
    // The channel's name is the route's other end's choice.
    hx::FullLog log(hx::LogProfile);
    hx::logSite(log.stream(), "libs/service_layer/src/remoteAccess/zoz/private/ZozConnection", __LINE__, this)
        << "onLogicalConnect( " << connectorId << ", " << hx::printableText(channel) << ", " << static_cast<int>(state);
    if (connectorId != getConnectorId())
        return;
    if (state == sl::CHANNEL_GRANTED && mState == RAW_CONNECTED) {
        mState = LOGICAL_CONNECTED;
        stopTimeOut();
        reportChannelID();
    }
}

void ZozConnection::onRawConnectClosed(sl::SourceSinkConnector*)
{
    const hx::ErrorID error = mBoundConnector ? mBoundConnector->getLastError() : hx::sl_DisconnectByServer;
    stopTimeOut();
    switchFromAnyStateToClose(error);
    bindChannel(SmartPtr<sl::SourceSinkConnector>());
}

void ZozConnection::startTimeOut()
{
    stopTimeOut();
    const auto fire = onThread(this, &ZozConnection::onConnectTimeOut, ownerInfo());
    mTimeOut = hx::time::TimeOutTimer::start(static_cast<int>(cConnectTimeOutMs), fire, "ZozConnection connect");
}

void ZozConnection::stopTimeOut()
{
    if (mTimeOut != 0)
        hx::time::TimeOutTimer::stop(mTimeOut);
    mTimeOut = 0;
}

void ZozConnection::onConnectTimeOut()
{
    mTimeOut = 0;
    if (mState != RAW_CONNECTING && mState != RAW_CONNECTED)
        return;
    // The transport may still come up: whatever it brings is dropped with the closed state.
    if (mBoundConnector) {
        mBoundConnector->close(hx::sl_TimeOut);
        // Its close lingers for a peer that never answered and would end on the network thread
        // of this connection's factory, which goes with the connection: the hub lets the channel
        // go now, while that thread still runs its socket.
        mHub.remove(mBoundConnector.get());
        bindChannel(SmartPtr<sl::SourceSinkConnector>());
    }
    switchFromAnyStateToClose(hx::sl_TimeOut);
}

void ZozConnection::reportChannelID()
{
    const int id = getConnectorId();
    for (const ResultHandler& handler : mPendingResultHandlers) {
        post(boost::bind(handler.onSuccess, id));
        mPendingCloseHandlers.push_back(handler);
    }
    mPendingResultHandlers.clear();
}

void ZozConnection::reportFailure(hx::ErrorID error)
{
    reportFailure(mPendingResultHandlers, error);
    reportFailure(mPendingCloseHandlers, error);
}

void ZozConnection::reportFailure(Handlers& handlers, hx::ErrorID error)
{
    for (const ResultHandler& handler : handlers)
        post(boost::bind(handler.onFailure, error));
    handlers.clear();
}

SmartPtr<hx::threading::ThreadInfo> ZozConnection::ownerInfo() const
{
    return hx::SingleThreadPolicy::ownerThread()->GetThreadInfo();
}

void ZozConnection::post(const boost::function<void()>& call)
{
    hx::SingleThreadPolicy::ownerThread()->post(hx::delegate::makeFunctorBox(call));
}

} // namespace service
