#include "transport/SSH_Network.h"

#include "transport/HTTP_Tunnel.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace sl {

namespace {

constexpr const char* kSshNetworkSite = "libs/serialization/src/transport/SSH_Network";
// The tunnel of either kind, from its start until its end report.
constexpr const char* kTunnelStrand = "EstablishHTTP_Tunnel";
// ssh through the tunnel, from its start until its failure or loss.
constexpr const char* kSshStrand = "ConnectOverSSH_Tunnel";

template <size_t N> bool listHolds(const hx::ErrorID (&list)[N], hx::ErrorID e)
{
    return std::find(list, list + N, e) != list + N;
}

} // namespace

const hx::ErrorID SSH_Network::cErrorMeansNeedUserInputOrDecision[5] = {
    hx::sl_WrongProxyCredentials, hx::sl_NotConnectedToInternet, hx::hx_UserCanceldAction, hx::sl_DisconnectByUser,
    hx::sl_UnknownNetworkProperties};
const hx::ErrorID SSH_Network::cErrorMeansNeedProxyLogin[1] = {hx::sl_WrongProxyCredentials};
const hx::ErrorID SSH_Network::cErrorMeansSSH_ConnectProblem[3] = {
    hx::sl_ConnectionClosedByProxy, hx::sl_UnsupportedProxyAuthType, hx::sl_DisconnectByServer};
const hx::ErrorID SSH_Network::cErrorMeansSSH_AuthProblem[2] = {hx::sl_WrongSSHTunnelCredentials,
                                                                 hx::sl_InvalidServerCertificate};
const char* const SSH_Network::cTunnelTargetHost = "127.0.0.1";

bool SSH_Network::errorMeansNeedUserInputOrDecision(hx::ErrorID e)
{
    return listHolds(cErrorMeansNeedUserInputOrDecision, e);
}

bool SSH_Network::errorMeansNeedProxyLogin(hx::ErrorID e)
{
    return listHolds(cErrorMeansNeedProxyLogin, e);
}

bool SSH_Network::errorMeansSSH_ConnectProblem(hx::ErrorID e)
{
    return listHolds(cErrorMeansSSH_ConnectProblem, e);
}

bool SSH_Network::errorMeansSSH_AuthProblem(hx::ErrorID e)
{
    return listHolds(cErrorMeansSSH_AuthProblem, e);
}

SSH_Network::SSH_Network() : SSH_Network(std::make_unique<SSH_Tunnel>(), std::make_unique<HTTP_Tunnel>()) {}

SSH_Network::SSH_Network(std::unique_ptr<SSH_Tunnel> sshTunnel, std::unique_ptr<HTTP_Tunnel> httpTunnel)
    : mSSH_Tunnel(std::move(sshTunnel)), mHTTP_Tunnel(std::move(httpTunnel)),
      mOwner(hx::threading::currentThreadInfo()), mAlive(std::make_shared<char>(0))
{
}

SSH_Network::~SSH_Network()
{
    mAlive.reset();
    if (mExitGuard)
        hx::time::TimeOutTimer::stop(mExitGuard);
    disconnect_all();
    mSSH_Tunnel.reset();
    mHTTP_Tunnel.reset();
}

template <class... A>
boost::function<void(A...)> SSH_Network::onOwner(const boost::function<void(A...)>& fn) const
{
    const std::weak_ptr<char> alive = mAlive;
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    return [alive, owner, fn](A... args) {
        if (owner && !pthread_equal(owner->GetSystemId(), pthread_self())) {
            hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([alive, fn, args...] {
                if (!alive.expired())
                    fn(args...);
            }));
            return;
        }
        if (!alive.expired())
            fn(args...);
    };
}

void SSH_Network::init(ConnectionSettingsManager& manager, const KeepAlive& keepAlive, const OnFailure& onInitialized)
{
    mSettings = &manager;
    mKeepAlive = keepAlive;
    set(DISCONNECTED);
    mLastError = hx::NoError;
    mSSH_Tunnel->init(onInitialized);
    mHTTP_Tunnel->init();
}

void SSH_Network::exit(const OnSuccess& done)
{
    if (!mExitGuard && !mExited) {
        const std::weak_ptr<char> alive = mAlive;
        const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
        mExitGuard = hx::time::TimeOutTimer::start(
            cExitGuardMs,
            [this, alive, owner] {
                hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([this, alive] {
                    if (!alive.expired())
                        onExitGuard();
                }));
            },
            "void sl::SSH_Network::onExitGuard()");
    }
    const OnSuccess exited = onOwner(OnSuccess([this, done] {
        mExited = true;
        if (mExitGuard)
            hx::time::TimeOutTimer::stop(mExitGuard);
        mExitGuard = 0;
        if (done)
            done();
    }));
    mSSH_Tunnel->exit(onOwner(OnSuccess([this, exited] { mHTTP_Tunnel->exit(exited); })));
}

// The owner may give up waiting for exit and abandon this network: its ssh processes must not
// outlive that.
void SSH_Network::onExitGuard()
{
    mExitGuard = 0;
    if (mExited)
        return;
    hx::FullLog{hx::LogError}.site(kSshNetworkSite, __LINE__)
        << "SSH_Network has not exited after " << cExitGuardMs << " ms, its ssh processes are killed" << std::endl;
    mSSH_Tunnel->killProcesses();
}

void SSH_Network::abandon()
{
    if (mExited)
        return;
    if (mExitGuard)
        hx::time::TimeOutTimer::stop(mExitGuard);
    mExitGuard = 0;
    hx::FullLog{hx::LogError}.site(kSshNetworkSite, __LINE__) << "SSH_Network is abandoned, its ssh processes are killed"
                                                     << std::endl;
    mSSH_Tunnel->killProcesses();
}

void SSH_Network::connect(const Url_w_SSH_Auth& sshServer, const Url& httpServer, const Url& httpsServer,
                          const OnSuccess& onConnected, const OnFailure& onFailed, unsigned int timeoutMs)
{
    Attempt attempt(new ConnectionArgsAndState);
    attempt->mSSH_Server = sshServer;
    attempt->mHTTPS_Server = httpsServer;
    attempt->mHTTP_Server = httpServer;
    attempt->mProxy = appWideProxy();
    attempt->mOnConnected = onConnected;
    attempt->mOnFailed = onFailed;
    attempt->mDeadlineMs = static_cast<int64_t>(hx::time::time_ms()) + timeoutMs;
    startConnectStateMachine(attempt);
}

void SSH_Network::startConnectStateMachine(const Attempt& attempt)
{
    if (!isDisconnected()) {
        hx::FullLog{hx::LogError}.site(kSshNetworkSite, 160) << "SSH_Network is in wrong state for calling connect." << std::endl;
        return;
    }
    mDisconnectRequested = false;
    mCurrentAttempt = attempt;
    handleStateTransition(hx::NoError, Idle, ConnectMain, attempt);
}

void SSH_Network::disconnect()
{
    mDisconnectRequested = true;
    tryStopDetection();
    mSSH_Tunnel->disconnect();
    mHTTP_Tunnel->stop(hx::sl_DisconnectByUser);
}

void SSH_Network::addLocalPortForwarding(const Url& target, const OnForwarding& onReady, const OnFailure& onFailure)
{
    mSSH_Tunnel->addLocalPortForwarding(target, onReady, onFailure);
}

void SSH_Network::addRemotePortForwarding(const Url& localTarget, const std::string& serverListenAddress,
                                          const OnForwarding& onReady, const OnFailure& onFailure)
{
    mSSH_Tunnel->addRemotePortForwarding(localTarget, serverListenAddress, onReady, onFailure, 50);
}

void SSH_Network::addDynamicPortForwarding(const OnForwarding& onReady, const OnFailure& onFailure)
{
    mSSH_Tunnel->addDynamicPortForwarding(onReady, onFailure);
}

hx::ErrorID SSH_Network::lastError() const
{
    return mLastError ? mLastError : mSSH_Tunnel->lastError();
}

void SSH_Network::set(CONNECTION_STATE s)
{
    if (s == mState)
        return;
    mState = s;
    const std::weak_ptr<char> alive = mAlive;
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([this, alive] {
        if (!alive.expired())
            mChangeSignal();
    }));
}

// The search runs on the network's own manager, so that is where it is stopped; the
// process-wide manager never knew the job.
void SSH_Network::tryStopDetection()
{
    if (!mDetectionJob)
        return;
    if (mSettings)
        mSettings->stopIdentification(mDetectionJob);
    mDetectionJob.reset();
}

void SSH_Network::tryStopSSH_Tunnel()
{
    mSSH_Tunnel->disconnect();
}

void SSH_Network::tryStopHTTP_Tunnel(hx::ErrorID e)
{
    mHTTP_Tunnel->stop(e);
}

hx::ErrorID SSH_Network::lastHTTP_TunnelError() const
{
    return mHTTP_Tunnel->lastError();
}

ProxyProperty SSH_Network::appWideProxy() const
{
    return mSettings ? mSettings->getAppWideProxy() : ProxyProperty();
}

bool SSH_Network::appWideAllowed(CONNECTION_MODI modes) const
{
    return mSettings && (mSettings->getAppWideAllowedModi() & modes) != 0;
}

void SSH_Network::configureKeepAlive(unsigned int periodMs)
{
    mKeepAlive(periodMs);
}

void SSH_Network::setTunnelCaFile(const std::string& path)
{
    mHTTP_Tunnel->setCaFile(path);
}

bool SSH_Network::isSSH_TunnelConnected() const
{
    return mSSH_Tunnel->state() == CONNECTED;
}

// The attempt's deadline bounds only the ssh connects; once it has passed they get 0 ms and
// the attempt still goes on with route searches and tunnels.
void SSH_Network::connectOverSSH_Tunnel(const Url_w_SSH_Auth& server, const ProxyProperty& proxy,
                                        const OnSuccess& onConnected, const OnFailure& onFailed, int64_t deadlineMs,
                                        unsigned int maxPeriodMs)
{
    const int64_t left = deadlineMs - static_cast<int64_t>(hx::time::time_ms());
    const int64_t remaining = std::clamp<int64_t>(left, 0, std::numeric_limits<int32_t>::max());
    if (remaining == 0)
        hx::FullLog{hx::LogWarning}.site(kSshNetworkSite, __LINE__)
            << "ssh connect to " << server.toString() << " starts " << -left
            << " ms past the attempt's deadline, with a time-out of 0 ms" << std::endl;
    const auto timeoutMs = static_cast<unsigned int>(std::min<int64_t>(remaining, maxPeriodMs));
    mSSH_Tunnel->connect(server, proxy, onConnected, onFailed, timeoutMs);
}

SSH_Network::OnSuccess SSH_Network::toState(ConnectState to, ConnectState from, const Attempt& attempt)
{
    return onOwner(OnSuccess([this, to, from, attempt] { gotoState(to, hx::NoError, from, attempt); }));
}

SSH_Network::OnFailure SSH_Network::toStateWithError(ConnectState to, ConnectState from, const Attempt& attempt)
{
    return onOwner(OnFailure([this, to, from, attempt](hx::ErrorID e) { gotoState(to, e, from, attempt); }));
}

void SSH_Network::gotoState(ConnectState to, hx::ErrorID e, ConnectState from, const Attempt& attempt)
{
    handleStateTransition(e, from, to, attempt);
}

void SSH_Network::handleStateTransition(hx::ErrorID e, ConnectState from, ConnectState to, const Attempt& attempt)
{
    if (attempt != mCurrentAttempt) {
        hx::FullLog{hx::LogInfo}.site(kSshNetworkSite, __LINE__)
            << "a replaced attempt reports " << e << " for " << to << "; dropped" << std::endl;
        return;
    }
    if (mDisconnectRequested) {
        e = hx::sl_DisconnectByUser;
        to = OnDisconnected;
    }
    deriveAndSetMainState(to);
    determineAndUpdateLastError(e, to);
    updateLastConnectionProperties(*attempt);
    logTransition(e, to);
    makeTransition(e, from, to, attempt);
}

void SSH_Network::deriveAndSetMainState(ConnectState to)
{
    switch (to) {
    case Idle:
    case OnConnectFailed:
    case OnDisconnected: set(DISCONNECTED); break;
    case OnConnectSuccess: set(CONNECTED); break;
    default:
        if (mState == DISCONNECTED)
            set(CONNECTING);
    }
}

void SSH_Network::determineAndUpdateLastError(hx::ErrorID e, ConnectState to)
{
    switch (to) {
    case ConnectOverSSH_Tunnel:
    case TryStartHTTPS_Detection:
    case FindAlternativeHTTPS_Route:
    case EstablishHTTPS_Tunnel:
    case FindAlternativeHTTP_Route:
    case EstablishHTTP_Tunnel: mLastError = hx::NoError; break;
    default:
        if (errorMeansNeedUserInputOrDecision(e))
            mLastError = e;
        else
            hx::merge(&mLastError, e);
    }
}

void SSH_Network::makeTransition(hx::ErrorID e, ConnectState, ConnectState to, const Attempt& attempt)
{
    if (const std::optional<ConnectState> next = decide(e, to, *attempt))
        gotoState(*next, e, to, attempt);
    else
        act(e, to, attempt);
}

// The decision states: where the attempt goes next, at once.
std::optional<SSH_Network::ConnectState> SSH_Network::decide(hx::ErrorID e, ConnectState to,
                                                             ConnectionArgsAndState& a)
{
    switch (to) {
    case ConnectMain: return appWideAllowed(MODI_FOR_HTTPS) ? ConnectOverSSH_Tunnel : TryEtablishHTTP_Tunnel;
    case OnConnectOverSSH_TunnelFailure:
        if (a.mWasConnected)
            return OnDisconnected;
        if (errorMeansNeedUserInputOrDecision(e))
            return OnConnectFailed;
        if (errorMeansSSH_ConnectProblem(e))
            return TryStartHTTPS_Detection;
        return errorMeansSSH_AuthProblem(e) ? OnConnectFailed : TryStartHTTPS_Detection;
    case TryStartHTTPS_Detection:
        if (a.mHTTPS_DetectionStarted == 0) {
            a.mHTTPS_DetectionStarted = 1;
            return FindAlternativeHTTPS_Route;
        }
        return a.mFoundAlternativeHTTPS_Route ? TryEstablishHTTPS_Tunnel : TryEtablishHTTP_Tunnel;
    case OnFoundAlternativeHTTPS_Route: a.mFoundAlternativeHTTPS_Route = true; return ConnectMain;
    case OnFoundNoAlternativeHTTPS_Route:
        if (errorMeansNeedProxyLogin(e))
            return OnConnectFailed;
        return errorMeansNeedUserInputOrDecision(e) ? TryEtablishHTTP_Tunnel : TryEstablishHTTPS_Tunnel;
    case TryEstablishHTTPS_Tunnel:
        return appWideAllowed(MODI_FOR_HTTPS) ? EstablishHTTPS_Tunnel : TryEtablishHTTP_Tunnel;
    case TryEtablishHTTP_Tunnel: return appWideAllowed(MODI_FOR_HTTP) ? FindAlternativeHTTP_Route : OnConnectFailed;
    case OnFoundAlternativeHTTP_Route:
    case OnFoundNoAlternativeHTTP_Route:
        return errorMeansNeedUserInputOrDecision(e) ? OnConnectFailed : EstablishHTTP_Tunnel;
    case RetryConnect: return ConnectMain;
    default: return std::nullopt;
    }
}

// The other states start a step whose report makes the next transition, check whether the
// attempt has ended, or report its end.
void SSH_Network::act(hx::ErrorID e, ConnectState to, const Attempt& attempt)
{
    ConnectionArgsAndState& a = *attempt;
    switch (to) {
    case ConnectOverSSH_Tunnel:
        configureKeepAlive(cDirectKeepAliveMs);
        mSSH_Tunnel->setHostKeyAlias(a.mSSH_Server.getServer());
        connectOverSSH_Tunnel(a.mSSH_Server, a.mProxy, toState(OnConnectSuccess, to, attempt),
                              toStateWithError(OnConnectOverSSH_TunnelFailure, to, attempt), a.mDeadlineMs,
                              cMaxSSH_ConnectPeriodMs);
        break;
    case FindAlternativeHTTPS_Route:
    case FindAlternativeHTTP_Route: {
        const bool https = to == FindAlternativeHTTPS_Route;
        findAlternativeRoute(https ? a.mHTTPS_Server : a.mHTTP_Server, &a.mProxy, a.mProxy,
                             https ? MODI_FOR_HTTPS : HTTP_POST,
                             toState(https ? OnFoundAlternativeHTTPS_Route : OnFoundAlternativeHTTP_Route, to, attempt),
                             toStateWithError(https ? OnFoundNoAlternativeHTTPS_Route : OnFoundNoAlternativeHTTP_Route,
                                              to, attempt));
        break;
    }
    case EstablishHTTPS_Tunnel:
    case EstablishHTTP_Tunnel: {
        const bool https = to == EstablishHTTPS_Tunnel;
        a.mStrands.addStrand(kTunnelStrand);
        const ConnectState failed = https ? OnStartHTTPS_TunnelFinallyFailed : OnStartHTTP_TunnelFinallyFailed;
        establishHTTP_Tunnel(&a.mTunnelEntry, https ? a.mHTTPS_Server : a.mHTTP_Server,
                             Url::createFromServerAndPort(cTunnelTargetHost, cTunnelTargetPort), a.mProxy,
                             toState(OnTunnelStarted, to, attempt), toStateWithError(failed, to, attempt));
        break;
    }
    case OnTunnelStarted: {
        a.mStrands.addStrand(kSshStrand);
        // The tunnel entry's host and port; login and key material stay the server's.
        Url_w_SSH_Auth target = a.mSSH_Server;
        target.setServer(a.mTunnelEntry.getServer());
        target.setPortText(a.mTunnelEntry.getPort());
        configureKeepAlive(cTunnelKeepAliveMs);
        // The server's host key is filed under its name, whatever loopback port the tunnel has.
        mSSH_Tunnel->setHostKeyAlias(a.mSSH_Server.getServer());
        connectOverSSH_Tunnel(target, ProxyProperty(), toState(OnConnectSuccess, to, attempt),
                              toStateWithError(OnStartSSH_TunnelFinallyFailed, to, attempt), a.mDeadlineMs,
                              cMaxSSH_OverHTTP_ConnectPeriodMs);
        break;
    }
    case OnStartSSH_TunnelFinallyFailed:
        tryStopHTTP_Tunnel(e);
        a.mStrands.removeStrand(kSshStrand);
        endCheck(e, to, attempt);
        break;
    case OnStartHTTPS_TunnelFinallyFailed:
    case OnStartHTTP_TunnelFinallyFailed:
        a.mStrands.removeStrand(kTunnelStrand);
        endCheck(e, to, attempt);
        break;
    case OnConnectSuccess:
        a.mWasConnected = true;
        reportEnd(attempt, true);
        break;
    case OnConnectFailed:
    case OnDisconnected: reportEnd(attempt, false); break;
    default: break;
    }
}

// Waits for the other running step while a strand is open; then the HTTPS tunnel's end leads
// to the HTTP tunnel, a lost connection ends the attempt, and a failed tunnel start is retried
// at most three times.
void SSH_Network::endCheck(hx::ErrorID e, ConnectState from, const Attempt& attempt)
{
    ConnectionArgsAndState& a = *attempt;
    if (a.mStrands.hasActiveStrands())
        return;
    if (from == OnStartHTTPS_TunnelFinallyFailed) {
        gotoState(TryEtablishHTTP_Tunnel, e, from, attempt);
        return;
    }
    if (a.mWasConnected) {
        gotoState(OnDisconnected, e, from, attempt);
        return;
    }
    ++a.mTunnelFailures;
    const bool retry = lastHTTP_TunnelError() == hx::sl_HTTP_TunnelConnectError && a.mTunnelFailures <= 3;
    gotoState(retry ? RetryConnect : OnConnectFailed, e, from, attempt);
}

void SSH_Network::reportEnd(const Attempt& attempt, bool connected)
{
    logRoute(*attempt);
    dumpTransitionHistory();
    if (connected) {
        if (attempt->mOnConnected)
            attempt->mOnConnected();
        return;
    }
    if (!attempt->mOnFailed)
        return;
    if (lastError() == hx::sl_HTTP_TunnelConnectError)
        mLastError = hx::sl_UnknownNetworkProperties;
    attempt->mOnFailed(lastError());
}

void SSH_Network::findAlternativeRoute(const Url& server, ProxyProperty* proxyOut, const ProxyProperty& proxyIn,
                                       CONNECTION_MODI modes, const OnSuccess& onFound, const OnFailure& onNotFound)
{
    const ProxyProperty in = proxyIn;
    const auto interpret = onOwner(boost::function<void(const Routes2Server&, hx::ErrorID)>(
        [proxyOut, in, onFound, onNotFound](const Routes2Server& routes, hx::ErrorID e) {
            interpretResultProxySearch(routes, e, proxyOut, in, onFound, onNotFound);
        }));
    const ConnectionSettingsManager::ResultCallback result = [interpret](const Routes2Server& routes,
                                                                         hx::ErrorID& e) { interpret(routes, e); };
    mDetectionJob =
        mSettings->identifyConnectionSettings(result, server.toString(), mSettings->getDefaultStrategy(), &in, modes);
}

void SSH_Network::interpretResultProxySearch(const Routes2Server& routes, hx::ErrorID e, ProxyProperty* proxyOut,
                                             const ProxyProperty& proxyIn, const OnSuccess& onFound,
                                             const OnFailure& onNotFound)
{
    if (!e && !routes.mRoutes.empty()) {
        const ProxyProperty found(routes.mRoutes.front().mProxy); // every value but the diagnostic text
        if (!found.equals(proxyIn)) {
            *proxyOut = found;
            onFound();
            return;
        }
    }
    onNotFound(e);
}

void SSH_Network::establishHTTP_Tunnel(Url* entryOut, const Url& gateway, const Url& target,
                                       const ProxyProperty& proxy, const OnSuccess& onStarted,
                                       const OnFailure& onFailed)
{
    const HTTP_Tunnel::Started onEntry = [entryOut, onStarted](const Url& reported) {
        copyAndForewardUrlEvent(reported, entryOut, onStarted);
    };
    mHTTP_Tunnel->start(gateway, target, proxy, onEntry, onFailed);
}

void SSH_Network::copyAndForewardUrlEvent(const Url& reported, Url* entryOut, const OnSuccess& onStarted)
{
    *entryOut = reported;
    onStarted();
}

} // namespace sl
