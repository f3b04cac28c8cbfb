#pragma once
// The SSH network: decides along which route the one SSH connection to the connection server
// is made (ssh directly, after an alternative HTTPS route search, through an HTTPS tunnel,
// after an HTTP route search through an HTTP tunnel, with up to three retries) and reports
// the connection's main state. Created by the server connection service on its owner thread,
// where every operation and every report runs; it owns one SSH tunnel and one HTTP tunnel and
// asks the service's connection-settings manager for routes. Each connect is an attempt record
// that lives as long as a report of one of its steps is pending. Every transition is kept in a
// history of the 30 newest, dumped to the log at each end of an attempt.

#include "transport/SSH_Net_Interface.h"
#include "transport/ConnectionSettingsManager.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/detection/Route.h"
#include "transport/detection/Routes2Server.h"

#include "EnumNames.h"
#include "delegate/CallBack.h"
#include "delegate/SyncStrands.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>

namespace hx::threading {
class ThreadInfo;
}

namespace sl {

class SSH_Tunnel;
class HTTP_Tunnel;

class SSH_Network : public SSH_Net_Interface,
                    public hx::delegate::CallBack,
                    public hx::smart_ptr::Obj,
                    public hx::SingleThreadPolicy {
public:
    // The states of one attempt.
    enum ConnectState : int32_t {
        Idle = 0,
        ConnectMain = 1,
        ConnectOverSSH_Tunnel = 2,
        OnConnectOverSSH_TunnelFailure = 3,
        TryStartHTTPS_Detection = 4,
        FindAlternativeHTTPS_Route = 5,
        OnFoundAlternativeHTTPS_Route = 6,
        OnFoundNoAlternativeHTTPS_Route = 7,
        TryEstablishHTTPS_Tunnel = 8,
        EstablishHTTPS_Tunnel = 9,
        TryEtablishHTTP_Tunnel = 10,
        FindAlternativeHTTP_Route = 11,
        OnFoundAlternativeHTTP_Route = 12,
        OnFoundNoAlternativeHTTP_Route = 13,
        EstablishHTTP_Tunnel = 14,
        OnTunnelStarted = 15,
        OnStartSSH_TunnelFinallyFailed = 16,
        OnStartHTTPS_TunnelFinallyFailed = 17,
        OnStartHTTP_TunnelFinallyFailed = 18,
        RetryConnect = 19,
        OnConnectSuccess = 20,
        OnConnectFailed = 21,
        OnDisconnected = 22,
    };

    // One connect call and what its steps have learnt.
    class ConnectionArgsAndState : public hx::smart_ptr::Obj {
    public:
        Url_w_SSH_Auth mSSH_Server;
        Url mHTTPS_Server;
        Url mHTTP_Server;
        Url mTunnelEntry; // as the tunnel reported it; never cleared during the attempt
        ProxyProperty mProxy;
        OnSuccess mOnConnected;
        OnFailure mOnFailed;
        int64_t mDeadlineMs = 0;
        hx::delegate::SyncStrands mStrands;
        int32_t mHTTPS_DetectionStarted = 0;
        bool mFoundAlternativeHTTPS_Route = false;
        int32_t mTunnelFailures = 0;
        bool mWasConnected = false;
    };
    using Attempt = SmartPtr<ConnectionArgsAndState>;

    // One entry of the transition history.
    struct StateLog {
        StateLog(hx::ErrorID result, ConnectState state, int32_t step);
        // The undefined entry that follows the newest one.
        static StateLog undefined();

        ConnectState mState;
        int32_t mStep;
        hx::ErrorID mResult;
        int64_t mTimeMs;
        Route mRoute;
        bool mHasRoute = false;
    };
    using History = std::deque<StateLog>;

    // The servers, tunnel entry and proxy of the newest transition.
    struct ConnectionProperties {
        Url_w_SSH_Auth mSSH_Server;
        Url mHTTP_Server;
        Url mHTTPS_Server;
        Url mTunnelEntry;
        ProxyProperty mProxy;
    };

    static const hx::ErrorID cErrorMeansNeedUserInputOrDecision[5];
    static const hx::ErrorID cErrorMeansNeedProxyLogin[1];
    static const hx::ErrorID cErrorMeansSSH_ConnectProblem[3];
    static const hx::ErrorID cErrorMeansSSH_AuthProblem[2];
    static bool errorMeansNeedUserInputOrDecision(hx::ErrorID e);
    static bool errorMeansNeedProxyLogin(hx::ErrorID e);
    static bool errorMeansSSH_ConnectProblem(hx::ErrorID e);
    static bool errorMeansSSH_AuthProblem(hx::ErrorID e);

    static constexpr uint32_t cMaxSSH_ConnectPeriodMs = 4000;
    static constexpr uint32_t cMaxSSH_OverHTTP_ConnectPeriodMs = 12000;
    static constexpr uint32_t cDirectKeepAliveMs = 60000;
    static constexpr uint32_t cTunnelKeepAliveMs = 5000;
    static constexpr size_t cHistoryLength = 30;
    // How long exit may take before the tunnel's ssh processes are killed.
    static constexpr int cExitGuardMs = 15000;
    // The target of both tunnels: the server's sshd as the gateway sees it.
    static const char* const cTunnelTargetHost;
    static constexpr unsigned cTunnelTargetPort = 443;

    SSH_Network();
    // With the given tunnels in place of its own (tests substitute them); both must be set.
    SSH_Network(std::unique_ptr<SSH_Tunnel> sshTunnel, std::unique_ptr<HTTP_Tunnel> httpTunnel);
    // Drops every report still pending; calls no callback and stops nothing.
    ~SSH_Network() override;

    void init(ConnectionSettingsManager& manager, const KeepAlive& keepAlive, const OnFailure& onInitialized) override;
    void exit(const OnSuccess& done) override;
    void abandon() override;
    void connect(const Url_w_SSH_Auth& sshServer, const Url& httpServer, const Url& httpsServer,
                 const OnSuccess& onConnected, const OnFailure& onFailed, unsigned int timeoutMs) override;
    void disconnect() override;
    void addLocalPortForwarding(const Url& target, const OnForwarding& onReady, const OnFailure& onFailure) override;
    void addRemotePortForwarding(const Url& localTarget, const std::string& serverListenAddress,
                                 const OnForwarding& onReady, const OnFailure& onFailure) override;
    void addDynamicPortForwarding(const OnForwarding& onReady, const OnFailure& onFailure) override;
    hx::delegate::signal<void()>& notifyChangeSignal() override { return mChangeSignal; }
    CONNECTION_STATE state() const override { return mState; }
    bool isConnected() const override { return mState == CONNECTED; }
    bool isConnecting() const override { return mState == CONNECTING; }
    bool isDisconnected() const override { return mState == DISCONNECTED; }
    // The own last error, else the SSH tunnel's.
    hx::ErrorID lastError() const override;

    void set(ConnectionSettingsManager& manager) { mSettings = &manager; }
    void set(const KeepAlive& keepAlive) { mKeepAlive = keepAlive; }
    void set(hx::ErrorID e) { mLastError = e; }
    void merge(hx::ErrorID e) { hx::merge(&mLastError, e); }
    // Changes the main state; observers hear of a change one queue turn later.
    void set(CONNECTION_STATE s);
    void userRequestsDisconnect() { mDisconnectRequested = true; }
    void clearDisconnectRequest() { mDisconnectRequested = false; }
    bool userRequestedDisconnect() const { return mDisconnectRequested; }
    void tryStopDetection();
    void tryStopSSH_Tunnel();
    void tryStopHTTP_Tunnel(hx::ErrorID e);
    hx::ErrorID lastHTTP_TunnelError() const;
    ConnectionSettingsManager* connectionSettings() { return mSettings; }
    ProxyProperty appWideProxy() const;
    bool appWideAllowed(CONNECTION_MODI modes) const;
    void configureKeepAlive(unsigned int periodMs);
    bool isSSH_TunnelConnected() const;
    // The CA file that HTTPS gateways are checked against (the tunnel client's own trust when
    // empty): for a connection server whose certificate an operator's CA signed.
    void setTunnelCaFile(const std::string& path);

    // Transition history and records of the attempt in progress.
    void logTransition(hx::ErrorID e, ConnectState to);
    void logRoute(const ConnectionArgsAndState& attempt);
    void updateLastConnectionProperties(const ConnectionArgsAndState& attempt);
    ConnectionProperties lastConnectionProperties() const { return mLastConnectionProperties; }
    void set(const ConnectionProperties& properties) { mLastConnectionProperties = properties; }
    static Route createRouteFrom(const ConnectionArgsAndState& attempt);
    static ConnectionProperties createConnectionPropertiesFrom(const ConnectionArgsAndState& attempt);
    void dumpTransitionHistory() const;
    void dumpTransitionHistory(std::ostream& os) const;
    static StateLog getFollowerOrUNDEFINED(History::const_iterator entry, const History& history);
    void resetTransitionHistory() { mHistory.clear(); }
    void getStateHistory(History& out) const;
    bool logContainsState(ConnectState s) const;
    History::const_iterator findFirstOf(ConnectState s) const;
    History::const_iterator historyEnd() const { return mHistory.end(); }

private:
    void connectOverSSH_Tunnel(const Url_w_SSH_Auth& server, const ProxyProperty& proxy,
                               const OnSuccess& onConnected, const OnFailure& onFailed, int64_t deadlineMs,
                               unsigned int maxPeriodMs);
    void gotoState(ConnectState to, hx::ErrorID e, ConnectState from, const Attempt& attempt);
    void startConnectStateMachine(const Attempt& attempt);
    void handleStateTransition(hx::ErrorID e, ConnectState from, ConnectState to, const Attempt& attempt);
    void deriveAndSetMainState(ConnectState to);
    void determineAndUpdateLastError(hx::ErrorID e, ConnectState to);
    void makeTransition(hx::ErrorID e, ConnectState from, ConnectState to, const Attempt& attempt);
    std::optional<ConnectState> decide(hx::ErrorID e, ConnectState to, ConnectionArgsAndState& attempt);
    void act(hx::ErrorID e, ConnectState to, const Attempt& attempt);
    void endCheck(hx::ErrorID e, ConnectState from, const Attempt& attempt);
    void reportEnd(const Attempt& attempt, bool connected);
    void findAlternativeRoute(const Url& server, ProxyProperty* proxyOut, const ProxyProperty& proxyIn,
                              CONNECTION_MODI modes, const OnSuccess& onFound, const OnFailure& onNotFound);
    static void interpretResultProxySearch(const Routes2Server& routes, hx::ErrorID e, ProxyProperty* proxyOut,
                                           const ProxyProperty& proxyIn, const OnSuccess& onFound,
                                           const OnFailure& onNotFound);
    void establishHTTP_Tunnel(Url* entryOut, const Url& gateway, const Url& target, const ProxyProperty& proxy,
                              const OnSuccess& onStarted, const OnFailure& onFailed);
    static void copyAndForewardUrlEvent(const Url& reported, Url* entryOut, const OnSuccess& onStarted);
    // The callbacks with which a waiting state learns its step's outcome.
    OnSuccess toState(ConnectState to, ConnectState from, const Attempt& attempt);
    OnFailure toStateWithError(ConnectState to, ConnectState from, const Attempt& attempt);

    void onExitGuard();
    // fn runs on the owner thread (at once when called there) while this network exists.
    template <class... A> boost::function<void(A...)> onOwner(const boost::function<void(A...)>& fn) const;

    std::unique_ptr<SSH_Tunnel> mSSH_Tunnel;
    std::unique_ptr<HTTP_Tunnel> mHTTP_Tunnel;
    CONNECTION_STATE mState = DISCONNECTED;
    ConnectionSettingsManager::JobRef mDetectionJob;
    ConnectionSettingsManager* mSettings = nullptr;
    bool mDisconnectRequested = false;
    // The attempt of the newest connect: an attempt that a later connect replaced may still
    // report (a stopped tunnel ends up to 500 ms after its ssh), and such reports are dropped.
    Attempt mCurrentAttempt;
    hx::ErrorID mLastError = hx::NoError;
    ConnectionProperties mLastConnectionProperties;
    hx::delegate::signal<void()> mChangeSignal;
    KeepAlive mKeepAlive;
    History mHistory;
    int32_t mStepCounter = 0;
    mutable int32_t mLastDumpedStep = -1;

    bool mExited = false;
    long mExitGuard = 0;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    // Held only here: reports check it on the owner thread before they touch the network.
    std::shared_ptr<char> mAlive;
};

const hx::EnumNames& enumNames(SSH_Network::ConnectState);
HX_ENUM_STREAM_OPERATORS(SSH_Network::ConnectState)

} // namespace sl
