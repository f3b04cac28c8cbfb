#pragma once
// The desired connection's work: turns a change of the desired state into connect or
// disconnect, sorts every failed attempt into retry (through the reconnect service), wait for
// the user or give up, connects again when the server address or network settings changed or
// when the RPC session drops while online, and stores the proxy settings of the last working
// connection as the configuration's cached network settings. Lives on the thread that creates
// it (the main thread); every notification it subscribes to is delivered there.

#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/online/impl/ConnectionReconnectService.h"
#include "transport/Url.h"

#include <memory>
#include <vector>

namespace application::dm {

class DesiredConnectionImpl : public DesiredConnection {
public:
    // Stop for the user: wrong proxy login, wrong login, unknown network, wrong tunnel login.
    static const std::vector<hx::ErrorID> cErrorMeansNeedUserInputOrDecision;
    // No retry: the server refuses this version, no error at all, wrong login.
    static const std::vector<hx::ErrorID> cErrorMeansNoReconnect;

    DesiredConnectionImpl();
    ~DesiredConnectionImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void connect() override;
    void disconnect() override;
    bool reconnectIfSettingsChanged() override;
    void reconnect();

    bool connectParamsHasChanged() const;
    bool usingAutoDetect() const;
    bool errorMeansNeedUserInputOrDecision(hx::ErrorID error) const;
    bool reconnectDespiteNeedingUserInput(hx::ErrorID error) const;
    bool errorMeansNeedReconnect(hx::ErrorID error) const;
    // Null while no retry has been needed since the last success, disconnect or shutdown.
    const ConnectionReconnectService* reconnectService() const { return mReconnectService.get(); }

private:
    void onConfigurationChanged();
    void onConnectionChanged();
    void onConnectFinallyFailed(hx::ErrorID error);
    void onRpcServiceChanged();
    void loadCurrentConnectParamsFromConfig();
    void cacheLastUsedProxy();
    void startReconnectService();
    void stopReconnectService();
    ConnectionReconnectService& getReconnectService();
    void reconnectAfterOffline(ConnectionReconnectService::RECONNECT_ADVICE advice);
    SmartPtr<hx::threading::ThreadInfo> ownerThreadInfo() const;

    std::unique_ptr<ConnectionReconnectService> mReconnectService;
    sl::Url mCurrentServerUrl;
    ::service::ProxySettings mCurrentProxySettings;
    bool mRpcServiceActive = false;
};

} // namespace application::dm
