#pragma once
// The logical connection of a remote-screen viewer to one ZOZ server address: a framed message
// channel, opened directly to "127.0.0.1" or "localhost" and to every other host through the
// server connection's SOCKS5 proxy with the URL's passphrase as session token, joined to the
// viewer's RPC server through its hub. It counts as connected once the server reports the
// route over that channel as granted; only then are its callers told the id of the connector
// that carries the channel. Several callers share one connection, each with its own connect;
// a caller that was told the id later hears of the close through its failure callback.
//
// A connection that does not come up within 10 s gives up with sl_TimeOut. A closed connection
// is final: it never reconnects, whoever holds it makes a new one.
//
// Threads: every operation runs on the owner thread (the constructing one), which needs a
// call queue; so does the destruction, wherever the last reference goes. Transport results,
// route events and the channel's close reach it there as queued calls, and callers are always
// answered through that queue, never from inside connect.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"
#include "transport/Channels/SourceSinkChannelFactory.h"
#include "transport/ConnectorBehaviour.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <deque>
#include <string>

namespace sl {
class RPC_Server;
class SourceSinkConnector;
class TypeRepository;
class ZozHub;
} // namespace sl

namespace service {

class NetworkConnectionService;
class ServiceRepository;

class ZozConnection : public hx::SingleThreadPolicy, public hx::delegate::CallBack, public hx::smart_ptr::Obj {
public:
    enum State { UNCONNECTED = 0, RAW_CONNECTING = 1, RAW_CONNECTED = 2, LOGICAL_CONNECTED = 3, CLOSED = 4 };
    using SuccessCallback = boost::function<void(int)>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    // One caller of connect.
    struct ResultHandler {
        sl::Url url;
        SuccessCallback onSuccess;
        FailureCallback onFailure;
    };

    // The id of no connector.
    static constexpr int cNoConnector = -2;
    // How long the transport and the route may take together.
    static constexpr uint64_t cConnectTimeOutMs = 10000;

    ZozConnection(ServiceRepository& services, sl::RPC_Server& server, sl::ZozHub& hub);
    ~ZozConnection() override;

    // Queues the caller and starts, joins, answers or refuses the connection. An invalid
    // address is answered sl_InvalidServerAddress to this caller alone.
    void connect(const sl::Url& url, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    // Closes the bound connector as the user's doing; the close comes back as from the peer.
    // While the transport is still being made, it is closed as it comes up, unless a caller
    // connects again before.
    void close();
    // No call reaches the connection any more and its transport stops; nobody is told.
    void exit();
    // The handler's failure callback hears of the close.
    void awaitClose(const ResultHandler& handler);

    bool isClosed() const { return mState == CLOSED; }
    bool is(State state) const { return mState == state; }
    bool atLeast(State state) const { return mState >= state; }
    int getConnectorId() const;
    // The URL of the caller that started it, empty before.
    const sl::Url& url() const { return mUrl; }
    sl::RPC_Server& rpcServer() const { return mRpcServer; }
    sl::TypeRepository& typeRepository() const;

    // Closed, with the error to every queued caller, waiting ones first.
    void switchFromAnyStateToClose(hx::ErrorID error);

private:
    using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;
    using Handlers = std::deque<ResultHandler>;

    void init(ServiceRepository& services);
    void rawConnectLocal(const sl::Url& url);
    void rawConnectServerOverSocks5(const sl::Url& url);
    void rawConnect(const sl::Url& address, const sl::SourceSinkChannelFactory::StackBuilder& builder);
    void onRawConnected(const AdapterHandle& connector);
    // The transport came up after a close: it goes, and every caller hears of the close.
    void closeComingUp(const AdapterHandle& connector);
    void onRawConnectFailed(hx::ErrorID error);
    void onRawConnectClosed(sl::SourceSinkConnector* connector);
    void onLogicalConnect(int connectorId, const std::string& channel, sl::ConnectorState state);
    void startTimeOut();
    void stopTimeOut();
    void onConnectTimeOut();
    void bindChannel(const SmartPtr<sl::SourceSinkConnector>& connector);
    void reportChannelID();
    // The error to every queued caller, waiting ones first; both queues emptied.
    void reportFailure(hx::ErrorID error);
    void reportFailure(Handlers& handlers, hx::ErrorID error);
    // Queues the call on the owner thread.
    void post(const boost::function<void()>& call);
    SmartPtr<hx::threading::ThreadInfo> ownerInfo() const;
    void disconnectReceivers();
    // Ends the factory's network thread now and lets the factory go once the owner thread has
    // passed what that thread queued for it.
    void releaseChannelFactory();

    sl::RPC_Server& mRpcServer;
    sl::ZozHub& mHub;
    SmartPtr<NetworkConnectionService> mNetwork;
    SmartPtr<sl::SourceSinkConnector> mBoundConnector;
    SmartPtr<sl::SourceSinkChannelFactory> mChannelFactory;
    Handlers mPendingResultHandlers;
    Handlers mPendingCloseHandlers;
    sl::Url mUrl;
    State mState = UNCONNECTED;
    bool mExiting = false;
    // Closed while the transport was being made.
    bool mCloseWanted = false;
    // The running connect time-out (TimeOutTimer id), 0 when none.
    long mTimeOut = 0;
};

} // namespace service
