#pragma once
// One route-detection request of the connection settings manager: the server URL, the allowed
// modes, the job's own proxy and strategy, the routes found and the result code, with the
// callback and the call-queue thread that get the result. Shared by the manager (queue,
// current job) and the caller; the worker thread fills it while the caller may stop it, so
// every member that changes is read and written under the job's own lock.

#include "transport/ConnectionSettingsManager.h"

namespace sl {

class DetectionJob : public ConnectionSettingsManager::DetectionJobInterface {
public:
    using DETECTION_STRATEGY = ConnectionSettingsManager::DETECTION_STRATEGY;

    // Made on the asking thread, which is where the result goes. The proxy may be null.
    DetectionJob(const ConnectionSettingsManager::ResultCallback& callback, const std::string& serverUrl,
                 DETECTION_STRATEGY strategy, const ProxyProperty* proxy, CONNECTION_MODI modi);

    std::string getServerUrl() const override { return mServerUrl; }
    ProxyProperty getProxy() const override { return mProxy; }
    CONNECTION_MODI getAllowedModi() const override { return mAllowedModi; }
    DETECTION_STRATEGY getStrategy() const override { return mStrategy; }
    Routes2Server getRoutes() const override;
    hx::ErrorID getLastError() const override;

    void addRoute(const Route& route);
    void clearRoutes();
    // A code already there stays.
    void mergeError(hx::ErrorID error);
    long creatorThreadId() const { return mCreatorThreadId; }
    const ConnectionSettingsManager::ResultCallback& callback() const { return mCallback; }

private:
    const long mCreatorThreadId;
    const ConnectionSettingsManager::ResultCallback mCallback;
    const std::string mServerUrl;
    const CONNECTION_MODI mAllowedModi;
    ProxyProperty mProxy;
    const DETECTION_STRATEGY mStrategy;
    hx::ErrorID mLastError = hx::NoError;
    Routes2Server mRoutes;
};

} // namespace sl
