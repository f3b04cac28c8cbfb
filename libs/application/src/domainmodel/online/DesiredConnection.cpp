#include "domainmodel/online/DesiredConnection.h"

#include "service/NetworkConnectionService.h"

namespace application::dm {

::service::ProxySettings DesiredConnection::lastUsedProxy() const
{
    return mNetworkConnection ? mNetworkConnection->lastUsedProxy() : ::service::ProxySettings();
}

void DesiredConnection::setDesiredConnectionState(CurrentOnlineState state)
{
    if (state == mDesiredState)
        return;
    mDesiredState = state;
    notifyChange();
    switch (getDesiredConnectionState()) {
    case ONLINE:
        connect();
        break;
    case OFFLINE:
        disconnect();
        break;
    default:
        break;
    }
}

void DesiredConnection::setCurrentConnectionState(CurrentOnlineState state, hx::ErrorID error)
{
    if (state == mCurrentState && error == mLastError)
        return;
    mCurrentState = state;
    mLastError = error;
    notifyChange();
}

} // namespace application::dm
