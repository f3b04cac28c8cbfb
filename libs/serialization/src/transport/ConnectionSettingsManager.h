#pragma once
// Finds a way to the server for whoever asks. Requests become detection jobs that run one at a
// time, in order, on the shared worker thread "ConnectionSettings_WorkerThread"; each job tries
// the proxy descriptions the manager knows in a fixed order of sources (the detection
// strategy) through a fresh route detection object, keeps what worked (a cached proxy and a
// cached route per URL scheme) and posts its result to the call-queue thread that asked.
//
// Threads: requests, stops, the configuration accessors and clearCache from any call-queue
// thread; the jobs and the caches' updates on the worker thread. The configuration, the cached
// proxy and the current job with its detection are guarded by the manager's lock, the cached
// routes by their own. Lifetime: the serialization layer keeps one process-wide manager, the
// server connection service one of its own; destroying a manager cancels its running job and
// waits until the worker has left it, which the cancel makes a matter of a second or so even
// while a probe hangs on a silent peer. Queued jobs of a destroyed manager are dropped.

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "transport/Url.h"
#include "transport/UrlScheme.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/detection/Route.h"
#include "transport/detection/Routes2Server.h"

#include <boost/function.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace sl {

class DetectionInterface;
class DetectionJob;

class ConnectionSettingsManager {
public:
    // Sources of proxy descriptions, tried in the order 8, 4, 2, 1, 16.
    enum DETECTION_STRATEGY : int32_t {
        DS_NONE = 0,
        DS_NO_PROXY = 1,
        DS_APP_WIDE_PROXY = 2,
        DS_JOB_PROXY = 4,
        DS_CACHED_PROXY = 8,
        DS_SAVED_PROXY = 16,
        DS_ALL = 31,
    };
    using ResultCallback = boost::function<void(const Routes2Server&, hx::ErrorID&)>;

    // What a caller holds of its request.
    class DetectionJobInterface : public hx::smart_ptr::Obj, public hx::threading::Lockable {
    public:
        virtual std::string getServerUrl() const = 0;
        virtual ProxyProperty getProxy() const = 0;
        virtual CONNECTION_MODI getAllowedModi() const = 0;
        virtual DETECTION_STRATEGY getStrategy() const = 0;
        virtual Routes2Server getRoutes() const = 0;
        virtual hx::ErrorID getLastError() const = 0;
    };
    using JobRef = SmartPtr<DetectionJobInterface>;

    ConnectionSettingsManager();
    virtual ~ConnectionSettingsManager();
    ConnectionSettingsManager(const ConnectionSettingsManager&) = delete;
    ConnectionSettingsManager& operator=(const ConnectionSettingsManager&) = delete;

    // Queues a job and returns it at once; the callback runs once on the calling thread.
    // Without a worker (the serialization layer not started) the job fails with
    // hx_NotInitialized.
    // Virtual, as is stopIdentification, so that the SSH network's tests can answer searches.
    virtual JobRef identifyConnectionSettings(const ResultCallback& callback, const std::string& serverUrl,
                                              DETECTION_STRATEGY strategy, const ProxyProperty* proxy,
                                              CONNECTION_MODI modi);
    JobRef identifyConnectionSettings(const ResultCallback& callback, const std::string& serverUrl,
                                      const ProxyProperty* proxy, CONNECTION_MODI modi);
    static SmartPtr<DetectionJob> createJob(const ResultCallback& callback, const std::string& serverUrl,
                                            DETECTION_STRATEGY strategy, const ProxyProperty* proxy,
                                            CONNECTION_MODI modi);
    // A waiting job ends with hx_UserCanceldAction when its turn comes; the current one has its
    // detection cancelled.
    virtual void stopIdentification(const JobRef& job);
    void stopIdentifications();
    bool isCurrentJob(const JobRef& job) const;

    // Caches.
    void clearCachedRoutes();
    void clearCachedProxy();
    void clearCache();
    void setCachedRoute(const Route& route);
    void setAndSaveCachedRouteFromRoutes(const Routes2Server& routes);
    void setCachedProxyFromRoutes(const Routes2Server& routes);
    void getSchemeSpecificRoutes(std::map<URL_SCHEME, Route>* routes) const;
    // Emits mConfigurationChanged one queue turn later on the calling thread.
    void postChangeConfiguration();
    void triggerChangeCachedRoute();

    // Configuration, written by the server connection service and read by the SSH network.
    DETECTION_STRATEGY getDefaultStrategy() const;
    void setDefaultStrategy(DETECTION_STRATEGY strategy);
    ProxyProperty getAppWideProxy() const;
    // Any change of the proxy drops the cached routes (on the worker thread, before any later job).
    void setAppWideProxy(const ProxyProperty& proxy);
    CONNECTION_MODI getAppWideAllowedModi() const;
    void setAppWideAllowedModi(CONNECTION_MODI modi);
    ProxyProperty getSavedProxy() const;
    void setSavedProxy(const ProxyProperty& proxy);
    ProxyProperty getCachedProxy() const;
    Route getLastUsedRoute() const;
    void setLastUsedRoute(const Route& route);
    void setDynamicForwardAddress(const Url& url);
    Url getDynamicForwardAddress() const;
    void setSessionServerIP(const std::string& ip);
    std::string getSessionServerIP() const;

    static CONNECTION_MODI getAbstractModi(const std::string& serverUrl);
    // The first bit of the strategy in the order 8, 4, 2, 1, 16; 0 when none is set.
    static DETECTION_STRATEGY getDefaultStrategy(int strategy);

    // Proxy sources: each fills the proxy from the first usable source of the strategy, takes
    // the bits it tried out of the strategy and answers the source's bit (0 for none).
    DETECTION_STRATEGY autoCompleteServer(ProxyProperty& proxy, int& strategy) const;
    DETECTION_STRATEGY autoCompleteLogin(ProxyProperty& proxy, int& strategy) const;
    ProxyProperty getProxyFromStrategy(DETECTION_STRATEGY bit) const;

    hx::delegate::signal0<> mConfigurationChanged;

private:
    struct Life;

    void addJob(const SmartPtr<DetectionJob>& job);
    void processJobsQueue();
    SmartPtr<DetectionJob> getNextJob();
    void processJob(const SmartPtr<DetectionJob>& job);
    bool tryUseCachedRoutes(const SmartPtr<DetectionJob>& job);
    hx::ErrorID askUserForProxySettings(const ProxyProperty& proxy);
    hx::ErrorID askUserForLoginSettings(const ProxyProperty& proxy);
    void evualateJobResult(const SmartPtr<DetectionJob>& job);
    static void invokeOnResult(const SmartPtr<DetectionJob>& job);
    void cleanUpCurrentDetection();
    SmartPtr<DetectionInterface> currentDetection() const;
    SmartPtr<DetectionJob> currentJob() const;
    // Runs fn on the worker thread while this manager lives; false when there is no worker or
    // its thread could not be made.
    bool postToWorker(const boost::function<void(ConnectionSettingsManager&)>& fn);

    mutable hx::threading::Lockable mLock; // guards the members up to mLastUsedRoute
    SmartPtr<DetectionJob> mCurrentJob;
    SmartPtr<DetectionInterface> mCurrentDetection;
    std::deque<SmartPtr<DetectionJob>> mJobs;
    std::atomic<int32_t> mQueueDepth{0};
    DETECTION_STRATEGY mDefaultStrategy = DS_ALL;
    ProxyProperty mAppWideProxy;
    CONNECTION_MODI mAppWideAllowedModi = ALL_CONNECTION_MODI;
    ProxyProperty mCachedProxy;
    ProxyProperty mSavedProxy;
    std::map<URL_SCHEME, Route> mCachedRoutes;
    mutable hx::threading::Lockable mCachedRoutesLock;
    Url mDynamicForwardAddress;
    std::string mSessionServerIP;
    Route mLastUsedRoute;
    std::shared_ptr<Life> mLife;
};

} // namespace sl
