#include "network/ConnectionOverServerService.h"

#include "network/ProxyAdapters.h"
#include "rpc/KeepAliveService.h"

#include "transport/ConnectionSettingsManager.h"
#include "transport/SSH_Network.h"

#include "delegate/Signals.h"
#include "log/FullLog.h"
#include "threading/Posting.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace service {

namespace {

// The detection strategies without the cached (8) and the alternative proxy (16).
constexpr auto kStrategiesWithoutAutodetect = static_cast<sl::ConnectionSettingsManager::DETECTION_STRATEGY>(
    sl::ConnectionSettingsManager::DS_NO_PROXY | sl::ConnectionSettingsManager::DS_APP_WIDE_PROXY
    | sl::ConnectionSettingsManager::DS_JOB_PROXY);

void callSuccess(const NetworkConnectionService::SuccessCallback& onSuccess)
{
    if (onSuccess)
        onSuccess();
}

void callFailure(const NetworkConnectionService::FailureCallback& onFailure, hx::ErrorID error)
{
    if (onFailure)
        onFailure(error);
}

} // namespace

ConnectionOverServerService::ConnectionOverServerService() : ConnectionOverServerService(NetworkFactory()) {}

ConnectionOverServerService::ConnectionOverServerService(const NetworkFactory& makeNetwork)
    : mMakeNetwork(makeNetwork ? makeNetwork : NetworkFactory([] { return new sl::SSH_Network; })),
      mOwner(hx::threading::currentThreadInfo())
{
}

ConnectionOverServerService::~ConnectionOverServerService() = default;

void ConnectionOverServerService::onCreationDone()
{
    NetworkConnectionService::onCreationDone();
    createSSH_Network();
}

void ConnectionOverServerService::onShutdownBegin()
{
    // Reports that arrive while the SSH network exits are still handled; nothing after.
    destroySSH_Network();
    disconnect_all();
    mSettings.reset();
    NetworkConnectionService::onShutdownBegin();
}

void ConnectionOverServerService::postToOwner(const boost::function<void()>& call) const
{
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([call] { call(); }));
}

void ConnectionOverServerService::set(STATE state, hx::ErrorID error, const ProxySettings& proxy)
{
    if (state == mState && error == lastError() && !(proxy != lastUsedProxy()))
        return;
    mState = state;
    mLastError = error;
    mLastUsedProxy = proxy;
    notifyChange();
}

void ConnectionOverServerService::createSSH_Network()
{
    set(INITIALIZING, hx::NoError, ProxySettings());
    mNetwork.reset(mMakeNetwork());
    mSettings.reset(new sl::ConnectionSettingsManager);
    // The keep-alive period reaches the owner thread; the initialisation report runs where the
    // SSH network makes it.
    mNetwork->init(*mSettings, onOwner(this, &ConnectionOverServerService::setKeepAliveMs),
                   hx::delegate::guardedCall(this, &ConnectionOverServerService::onSSH_NetworkInitialized));
}

void ConnectionOverServerService::setKeepAliveMs(unsigned int periodMs)
{
    if (SmartPtr<KeepAliveService> keepAlive = instance<KeepAliveService>())
        keepAlive->enable(periodMs);
}

void ConnectionOverServerService::onSSH_NetworkInitialized(hx::ErrorID error)
{
    if (error != hx::NoError) {
        set(NOT_INITIALIZED, error, ProxySettings());
        if (mPending) {
            mPending = false;
            callFailure(mPendingFailure, lastError());
        }
        return;
    }
    set(INITIALIZED, hx::NoError, ProxySettings());
    processPendingConnect();
}

void ConnectionOverServerService::connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                                          const ProxySettings& alternativeProxy, const SuccessCallback& onSuccess,
                                          const FailureCallback& onFailure)
{
    if (!server.isValidAddress()) {
        postToOwner([onFailure] { callFailure(onFailure, hx::sl_InvalidServerAddress); });
        return;
    }
    if (mPending) {
        postToOwner([onFailure] { callFailure(onFailure, hx::sl_WrongState); });
        return;
    }
    if (mDisconnecting) {
        setPendingConnect(server, proxy, alternativeProxy, onSuccess, onFailure);
        return;
    }
    switch (mState) {
    case CONNECTED:
        postToOwner([onSuccess] { callSuccess(onSuccess); });
        break;
    case INITIALIZED:
        setPendingConnect(server, proxy, alternativeProxy, onSuccess, onFailure);
        processPendingConnect();
        break;
    case INITIALIZING:
        setPendingConnect(server, proxy, alternativeProxy, onSuccess, onFailure);
        break;
    case NOT_INITIALIZED: {
        // The SSH network could not start: the request learns why instead of waiting forever.
        const hx::ErrorID error = lastError();
        postToOwner([onFailure, error] { callFailure(onFailure, error); });
        break;
    }
    case CONNECTING: // a request is always pending then, answered above
        break;
    }
}

sl::Url_w_SSH_Auth ConnectionOverServerService::sshServerFor(const sl::Url_w_SSH_Auth& server)
{
    const std::string port = server.getPort().empty() ? cDefaultPort : server.getPort();
    const std::string user = server.getLogin().empty() ? cDefaultUser : server.getLogin();
    sl::Url_w_SSH_Auth url(sl::Url("https://" + server.getServer() + ":" + port, user, server.getPassphrase(), ""));
    url.setFirstKey(server.getFirstKey());
    url.setServerHostKey(server.getServerHostKey());
    url.setClientPrivateKey(server.getClientPrivateKey());
    return url;
}

sl::Url ConnectionOverServerService::httpServerFor(const sl::Url_w_SSH_Auth& server)
{
    return sl::Url("http://" + server.getServer() + ":80");
}

sl::Url ConnectionOverServerService::httpsServerFor(const sl::Url_w_SSH_Auth& server)
{
    return sl::Url("https://" + server.getServer() + ":443");
}

void ConnectionOverServerService::setPendingConnect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                                                    const ProxySettings& alternativeProxy,
                                                    const SuccessCallback& onSuccess, const FailureCallback& onFailure)
{
    mSSH_ServerUrl = sshServerFor(server);
    mHTTP_ServerUrl = httpServerFor(server);
    mHTTPS_ServerUrl = httpsServerFor(server);
    mPendingProxy = proxy;
    mPendingAlternativeProxy = alternativeProxy;
    mPendingSuccess = onSuccess;
    mPendingFailure = onFailure;
    mPending = true;
}

void ConnectionOverServerService::processPendingConnect()
{
    if (mPending)
        connectSSH_Network();
}

void ConnectionOverServerService::connectSSH_Network()
{
    set(CONNECTING, hx::NoError, lastUsedProxy());
    set(mPendingProxy, mPendingAlternativeProxy);
    mNetwork->connect(mSSH_ServerUrl, mHTTP_ServerUrl, mHTTPS_ServerUrl,
                      hx::delegate::guardedCall(this, &ConnectionOverServerService::onSSH_Connected),
                      hx::delegate::guardedCall(this, &ConnectionOverServerService::onSSH_FinallyFailed),
                      cConnectTimeoutMs);
}

void ConnectionOverServerService::onSSH_Connected()
{
    mNetwork->addDynamicPortForwarding(onOwner(this, &ConnectionOverServerService::onSOCKS5PortSuccess),
                                       onOwner(this, &ConnectionOverServerService::onSOCKS5PortFailure));
}

void ConnectionOverServerService::onSOCKS5PortSuccess(const sl::Url& url)
{
    mSocks5 = url;
    set(CONNECTED, hx::NoError, queryLastUsedProxy());
    reportSuccess();
}

void ConnectionOverServerService::reportSuccess()
{
    if (!mPending)
        return;
    mPending = false;
    callSuccess(mPendingSuccess);
}

void ConnectionOverServerService::onSSH_FinallyFailed(hx::ErrorID error)
{
    const hx::ErrorID ending = mSocks5Failure ? mSocks5Failure : error;
    mSocks5Failure = hx::NoError;
    onFailure(ending);
}

// An SSH leg without the SOCKS5 port would keep the network connected under a failed request,
// and the network takes no new attempt then: the leg is shut down, and the request fails with
// the forwarding's code when the network reports its end. A request already answered (the leg
// was lost first) has nothing left to wait for.
void ConnectionOverServerService::onSOCKS5PortFailure(hx::ErrorID error)
{
    if (!mPending) {
        onFailure(error);
        return;
    }
    mSocks5Failure = error;
    mNetwork->disconnect();
}

void ConnectionOverServerService::onFailure(hx::ErrorID error)
{
    const bool disconnected = mDisconnecting;
    mDisconnecting = false;
    if (!disconnected || !mPending) {
        set(INITIALIZED, error, queryLastUsedProxy());
        reportFailure();
        return;
    }
    // The end of the standing connection while a connect waits for it: the service counts as
    // connecting from here on, and the network is asked on the owner thread, outside its report.
    set(CONNECTING, hx::NoError, queryLastUsedProxy());
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox(hx::delegate::guardedCall(
                                           this, &ConnectionOverServerService::processPendingConnect)));
}

void ConnectionOverServerService::reportFailure()
{
    if (!mPending)
        return;
    mPending = false;
    callFailure(mPendingFailure, lastError());
}

void ConnectionOverServerService::disconnect()
{
    if (!mNetwork)
        return;
    if (mState == CONNECTED)
        mDisconnecting = true;
    mNetwork->disconnect();
}

void ConnectionOverServerService::addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                                         const FailureCallback& onFailure)
{
    mNetwork->addLocalPortForwarding(url, onSuccess, onFailure);
}

void ConnectionOverServerService::addRemotePortForwarding(const sl::Url& url, const std::string& serverAddress,
                                                          const UrlCallback& onSuccess,
                                                          const FailureCallback& onFailure)
{
    mNetwork->addRemotePortForwarding(url, serverAddress, onSuccess, onFailure);
}

void ConnectionOverServerService::clearRoutingCache()
{
    if (mSettings)
        mSettings->clearCache();
}

void ConnectionOverServerService::set(sl::SSH_Net_Interface* network) { mNetwork.reset(network); }
void ConnectionOverServerService::set(sl::ConnectionSettingsManager* settings) { mSettings.reset(settings); }

ProxySettings ConnectionOverServerService::queryConfiguredConnectionSettings() const
{
    sl::Route route;
    route.mMode = mSettings->getAppWideAllowedModi();
    route.mProxy = mSettings->getAppWideProxy();
    ProxySettings settings = Route2ProxyAdapter(route);
    settings.autodetect = Route2AutodetectAdapter(route);
    return settings;
}

ProxySettings ConnectionOverServerService::queryLastUsedProxy() const
{
    sl::Route route;
    const sl::ProxyProperty cached = mSettings->getCachedProxy();
    if (!cached.mAddress.mData.mProxyAddress.empty() && !cached.mAddress.mData.mProxyPort.empty())
        route.mProxy = cached;
    return Route2ProxyAdapter(route);
}

void ConnectionOverServerService::set(const ProxySettings& proxy, const ProxySettings& alternativeProxy)
{
    setProxyAddress(proxy.addr, proxy.behaviour, proxy.autodetect, alternativeProxy);
    setProxyLogin(proxy.login);
}

void ConnectionOverServerService::setProxyAddress(const ProxySettings::Addr& address,
                                                  const ProxySettings::Behaviour& behaviour, bool autodetect,
                                                  const ProxySettings& alternativeProxy)
{
    const ProxySettings configured = queryConfiguredConnectionSettings();
    ProxySettings wanted = configured;
    wanted.addr = address;
    wanted.behaviour = behaviour;
    wanted.autodetect = autodetect;
    if (wanted != configured) {
        writeConfiguration(wanted);
        mSettings->setDefaultStrategy(autodetect && !behaviour.offroad ? sl::ConnectionSettingsManager::DS_ALL
                                                                       : kStrategiesWithoutAutodetect);
    }
    // The alternative proxy is the one detection tries last.
    if (autodetect && (!alternativeProxy.addr.host.empty() || alternativeProxy.addr.port != 0)) {
        mSettings->setSavedProxy(Proxy2ProxyPropertyAdapter(alternativeProxy));
        mSettings->postChangeConfiguration();
    }
}

void ConnectionOverServerService::setProxyLogin(const ProxySettings::Login& login)
{
    const ProxySettings configured = queryConfiguredConnectionSettings();
    ProxySettings wanted = configured;
    wanted.login = login;
    if (wanted != configured)
        writeConfiguration(wanted);
}

void ConnectionOverServerService::writeConfiguration(const ProxySettings& settings)
{
    const sl::ProxyProperty converted = Proxy2ProxyPropertyAdapter(settings);
    sl::ProxyProperty property = mSettings->getAppWideProxy();
    property.mAddress = converted.mAddress;
    property.mLogin = converted.mLogin;
    property.mUserAgent = converted.mUserAgent;
    property.mBehaviour = converted.mBehaviour;
    property.mAuthentificationNeedsDomain = converted.mAuthentificationNeedsDomain;
    property.mIgnoreSSLServerCert = property.mIgnoreSSLServerCert || converted.mIgnoreSSLServerCert;
    mSettings->setAppWideProxy(property);
    mSettings->setAppWideAllowedModi(OffroadFlag2ConnectionMode(settings.behaviour.offroad));
    mSettings->postChangeConfiguration();
}

bool ConnectionOverServerService::waitWhile(const boost::function<bool()>& condition)
{
    // Real time: the thread really waits here, whatever a test does with the process clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cShutdownWaitMs);
    while (condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        hx::threading::SleepEx(1);
    }
    return true;
}

void ConnectionOverServerService::destroySSH_Network()
{
    if (!mNetwork)
        return;
    waitWhile([this] { return mState == INITIALIZING; });
    auto exited = std::make_shared<std::atomic<bool>>(false);
    mNetwork->exit([exited] { *exited = true; });
    if (waitWhile([exited] { return !exited->load(); })) {
        mNetwork.reset();
        mSettings.reset();
        return;
    }
    hx::FullLog(hx::LogError) << "could not delete SSH_Network";
    // Still running: left alive rather than deleted under its own feet, but its ssh processes
    // end here, as this thread may not run its queue again.
    mNetwork->abandon();
    (void)mNetwork.release();
    (void)mSettings.release();
}

} // namespace service
