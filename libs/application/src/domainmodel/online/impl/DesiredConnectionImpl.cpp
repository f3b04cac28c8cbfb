#include "domainmodel/online/impl/DesiredConnectionImpl.h"

#include "domainmodel/config/Configuration.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "log/FullLog.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "threading/Threads.h"

#include <algorithm>

namespace application::dm {

namespace {

bool contains(const std::vector<hx::ErrorID>& list, hx::ErrorID error)
{
    return std::find(list.begin(), list.end(), error) != list.end();
}

} // namespace

const std::vector<hx::ErrorID> DesiredConnectionImpl::cErrorMeansNeedUserInputOrDecision = {
    hx::sl_WrongProxyCredentials, hx::sl_WrongCredentials, hx::sl_UnknownNetworkProperties,
    hx::sl_WrongSSHTunnelCredentials};
const std::vector<hx::ErrorID> DesiredConnectionImpl::cErrorMeansNoReconnect = {
    hx::sl_ServerVersionMismatch, hx::NoError, hx::sl_WrongCredentials};

DesiredConnectionImpl::DesiredConnectionImpl() = default;

DesiredConnectionImpl::~DesiredConnectionImpl()
{
    disconnect_all();
}

SmartPtr<hx::threading::ThreadInfo> DesiredConnectionImpl::ownerThreadInfo() const
{
    return DO_Binder::ownerThread() ? DO_Binder::ownerThread()->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

void DesiredConnectionImpl::onCreationDone()
{
    DesiredConnection::onCreationDone();
    if (objectRepository())
        mConfiguration = objectRepository()->instance<Configuration>();
    if (serviceRepository()) {
        mNetworkConnection = serviceRepository()->instance<::service::NetworkConnectionService>();
        mRpcService = serviceRepository()->instance<::service::RpcService>();
    }
    const SmartPtr<hx::threading::ThreadInfo> home = ownerThreadInfo();
    if (mConfiguration) {
        mConfiguration->getChangeEvent().connect(this, &DesiredConnectionImpl::onConfigurationChanged, home);
        mConfiguration->notifyChange();
    }
    if (mNetworkConnection) {
        mNetworkConnection->getChangeEvent().connect(this, &DesiredConnectionImpl::onConnectionChanged, home);
        mNetworkConnection->notifyChange();
    }
    if (mRpcService) {
        mRpcService->getChangeEvent().connect(this, &DesiredConnectionImpl::onRpcServiceChanged, home);
        mRpcService->notifyChange();
    }
}

void DesiredConnectionImpl::onShutdownBegin()
{
    disconnect_all();
    stopReconnectService();
    DesiredConnection::onShutdownBegin();
}

void DesiredConnectionImpl::onConfigurationChanged()
{
    if (mConfiguration)
        setDesiredConnectionState(mConfiguration->getDesiredOnlineState());
}

void DesiredConnectionImpl::connect()
{
    setCurrentConnectionState(CONNECTING, hx::NoError);
    if (!mConfiguration || !mNetworkConnection)
        return;
    loadCurrentConnectParamsFromConfig();
    hx::delegate::signal<void(hx::ErrorID)> failed;
    failed.connect(this, &DesiredConnectionImpl::onConnectFinallyFailed);
    mNetworkConnection->connect(mConfiguration->getServerAddress().get(), mConfiguration->networkSettings(),
                                mConfiguration->cachedNetworkSettings(), ::service::NetworkConnectionService::SuccessCallback(),
                                boost::function<void(hx::ErrorID)>(failed));
}

void DesiredConnectionImpl::disconnect()
{
    setCurrentConnectionState(OFFLINE, hx::NoError);
    stopReconnectService();
    if (mNetworkConnection)
        mNetworkConnection->disconnect();
}

void DesiredConnectionImpl::reconnect()
{
    disconnect();
    connect();
}

void DesiredConnectionImpl::onConnectFinallyFailed(hx::ErrorID)
{
    onConnectionChanged();
}

void DesiredConnectionImpl::onConnectionChanged()
{
    if (!mNetworkConnection)
        return;
    const hx::ErrorID error = mNetworkConnection->lastError();
    // A fixed line: a log reader finds the record at the same place whatever this file's layout.
    constexpr int kChangeLine = 122;
    hx::FullLog(hx::LogProfile).site("libs/application/src/domainmodel/online/impl/DesiredConnectionImpl", kChangeLine)
        << "onConnectionChanged - desired state: " << getDesiredConnectionState() << " error: " << error;
    switch (getDesiredConnectionState()) {
    case OFFLINE:
        setCurrentConnectionState(OFFLINE, hx::NoError);
        stopReconnectService();
        return;
    case ONLINE:
        break;
    default:
        return;
    }
    if (mNetworkConnection->isConnecting()) {
        setCurrentConnectionState(CONNECTING, error);
    } else if (mNetworkConnection->isConnected()) {
        cacheLastUsedProxy();
        setCurrentConnectionState(ONLINE, hx::NoError);
        stopReconnectService();
    } else if (errorMeansNeedUserInputOrDecision(error)) {
        // With auto-detection on, an unknown network keeps the retries going.
        setCurrentConnectionState(NEED_USER_INPUT, error);
        if (usingAutoDetect() && reconnectDespiteNeedingUserInput(error))
            startReconnectService();
    } else {
        setCurrentConnectionState(OFFLINE, error);
        if (errorMeansNeedReconnect(error))
            startReconnectService();
    }
}

void DesiredConnectionImpl::onRpcServiceChanged()
{
    if (!mRpcService)
        return;
    const bool active = mRpcService->isConnected() || mRpcService->isConnecting();
    if (active == mRpcServiceActive)
        return;
    mRpcServiceActive = active;
    if (!active && getDesiredConnectionState() == ONLINE && getCurrentConnectionState() == ONLINE)
        reconnect();
}

void DesiredConnectionImpl::loadCurrentConnectParamsFromConfig()
{
    mCurrentServerUrl = mConfiguration->getServerAddress().url();
    mCurrentProxySettings = mConfiguration->networkSettings();
}

bool DesiredConnectionImpl::connectParamsHasChanged() const
{
    if (!mConfiguration)
        return false;
    const sl::Url server = mConfiguration->getServerAddress().url();
    if (!server.equals(mCurrentServerUrl))
        return true;
    // The cached network settings are not compared.
    return mConfiguration->networkSettings() != mCurrentProxySettings;
}

bool DesiredConnectionImpl::reconnectIfSettingsChanged()
{
    if (!connectParamsHasChanged() || getDesiredConnectionState() != ONLINE)
        return false;
    reconnect();
    return true;
}

void DesiredConnectionImpl::cacheLastUsedProxy()
{
    if (mConfiguration)
        mConfiguration->cachedNetworkSettings(mNetworkConnection->lastUsedProxy());
}

bool DesiredConnectionImpl::usingAutoDetect() const
{
    return mConfiguration && mConfiguration->networkSettings().autodetect;
}

bool DesiredConnectionImpl::errorMeansNeedUserInputOrDecision(hx::ErrorID error) const
{
    return contains(cErrorMeansNeedUserInputOrDecision, error);
}

bool DesiredConnectionImpl::reconnectDespiteNeedingUserInput(hx::ErrorID error) const
{
    return error == hx::sl_UnknownNetworkProperties;
}

bool DesiredConnectionImpl::errorMeansNeedReconnect(hx::ErrorID error) const
{
    return !contains(cErrorMeansNoReconnect, error);
}

ConnectionReconnectService& DesiredConnectionImpl::getReconnectService()
{
    if (!mReconnectService)
        mReconnectService = std::make_unique<ConnectionReconnectService>();
    return *mReconnectService;
}

void DesiredConnectionImpl::startReconnectService()
{
    hx::delegate::signal<void(ConnectionReconnectService::RECONNECT_ADVICE)> advice;
    advice.connect(this, &DesiredConnectionImpl::reconnectAfterOffline, ownerThreadInfo());
    getReconnectService().start(ConnectionReconnectService::AdviceCallback(advice));
}

void DesiredConnectionImpl::stopReconnectService()
{
    mReconnectService.reset();
}

void DesiredConnectionImpl::reconnectAfterOffline(ConnectionReconnectService::RECONNECT_ADVICE advice)
{
    if (advice == ConnectionReconnectService::CLEAR_CACHE_AND_RECONNECT && mNetworkConnection)
        mNetworkConnection->clearRoutingCache();
    connect();
}

} // namespace application::dm
