#pragma once
// Keeps the module connected to the connection server for as long as the configuration wants
// it online: holds the desired online state (following the configuration) and the current
// one (derived from the server connection) with the last error. The trays, views and settings
// tabs observe its change notification and read the states; the settings dialogs call
// reconnectIfSettingsChanged after they took over changed settings. One local singleton per
// process, on the main thread; DesiredConnectionImpl does the work.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "network/ProxySettings.h"
#include "smart_ptr/SmartPtr.h"

namespace service {
class NetworkConnectionService;
class RpcService;
} // namespace service

namespace application::dm {

class Configuration;

class DesiredConnection : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    static std::string type() { return "DesiredConnection"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    CurrentOnlineState getCurrentConnectionState() const { return mCurrentState; }
    hx::ErrorID lastError() const { return mLastError; }
    // What the server connection used last, asked at the time of the call.
    ::service::ProxySettings lastUsedProxy() const;

    virtual CurrentOnlineState getDesiredConnectionState() const { return mDesiredState; }
    // True when it reconnected because the server address or network settings changed.
    virtual bool reconnectIfSettingsChanged() = 0;
    // An unchanged state does nothing; ONLINE connects, OFFLINE disconnects, others only
    // announce.
    virtual void setDesiredConnectionState(CurrentOnlineState state);
    virtual void connect() = 0;
    virtual void disconnect() = 0;

protected:
    // Stores both and announces once when either changed.
    void setCurrentConnectionState(CurrentOnlineState state, hx::ErrorID error);

    SmartPtr<Configuration> mConfiguration;
    SmartPtr<::service::NetworkConnectionService> mNetworkConnection;
    SmartPtr<::service::RpcService> mRpcService;

private:
    CurrentOnlineState mCurrentState = OFFLINE;
    CurrentOnlineState mDesiredState = OFFLINE;
    hx::ErrorID mLastError = hx::NoError;
};

} // namespace application::dm
