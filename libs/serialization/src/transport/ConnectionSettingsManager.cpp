#include "transport/ConnectionSettingsManager.h"

#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "threading/Posting.h"
#include "transport/DetectionInterface.h"
#include "transport/DetectionJob.h"
#include "transport/UrlParser.h"
#include "transport/WorkerThread.h"

#include <boost/thread/recursive_mutex.hpp>

namespace sl {

const char ConnectionSettings_WorkerThread_Type[] = "ConnectionSettings_WorkerThread";

namespace {

constexpr const char* cSourcePath = "libs/serialization/src/transport/ConnectionSettingsManager";
constexpr ConnectionSettingsManager::DETECTION_STRATEGY cSourceOrder[] = {
    ConnectionSettingsManager::DS_CACHED_PROXY, ConnectionSettingsManager::DS_JOB_PROXY,
    ConnectionSettingsManager::DS_APP_WIDE_PROXY, ConnectionSettingsManager::DS_NO_PROXY,
    ConnectionSettingsManager::DS_SAVED_PROXY};

const ProxyProperty& noProxy()
{
    static const ProxyProperty none;
    return none;
}

// Whether two configured proxies are the same: the compared values and the kind of proxy (none,
// one given, one to detect). The bits detection learns of a proxy take no part.
bool sameConfiguredProxy(const ProxyProperty& one, const ProxyProperty& other)
{
    constexpr int kind = NO_PROXY | UNKNOWN_PROPERTIES | HAS_PROXY;
    return one.equals(other) && (one.mBehaviour & kind) == (other.mBehaviour & kind);
}

// The seven proxy values; the diagnostic text stays the target's own.
void assignProxyValues(ProxyProperty& target, const ProxyProperty& source)
{
    target = source;
}

} // namespace

// Posted calls reach the manager only while it lives; the mutex is held while one runs, so
// the destructor waits until the worker has left the manager.
struct ConnectionSettingsManager::Life {
    boost::recursive_mutex mMutex;
    ConnectionSettingsManager* mManager = nullptr;
};

ConnectionSettingsManager::ConnectionSettingsManager() : mLife(std::make_shared<Life>())
{
    mLife->mManager = this;
    ConnectionSettingsWorker::getSingleton(); // made on first use
}

ConnectionSettingsManager::~ConnectionSettingsManager()
{
    stopIdentifications();
    boost::lock_guard<boost::recursive_mutex> hold(mLife->mMutex);
    mLife->mManager = nullptr;
}

bool ConnectionSettingsManager::postToWorker(const boost::function<void(ConnectionSettingsManager&)>& fn)
{
    SmartPtr<ConnectionSettingsWorker> worker = ConnectionSettingsWorker::getSingleton();
    if (!worker)
        return false;
    std::shared_ptr<Life> life = mLife;
    return worker
        ->post(hx::delegate::makeFunctorBox([life, fn] {
            boost::lock_guard<boost::recursive_mutex> hold(life->mMutex);
            if (life->mManager)
                fn(*life->mManager);
        }))
        .second;
}

ConnectionSettingsManager::JobRef ConnectionSettingsManager::identifyConnectionSettings(
    const ResultCallback& callback, const std::string& serverUrl, DETECTION_STRATEGY strategy,
    const ProxyProperty* proxy, CONNECTION_MODI modi)
{
    SmartPtr<DetectionJob> job = createJob(callback, serverUrl, strategy, proxy, modi);
    if (!ConnectionSettingsWorker::getSingleton()) {
        hx::FullLog(hx::LogError).site(cSourcePath, __LINE__)
            << "route detection requested before the serialization layer started\n";
        job->mergeError(hx::hx_NotInitialized);
        invokeOnResult(job);
        return job;
    }
    if (!postToWorker([job](ConnectionSettingsManager& manager) { manager.addJob(job); })) {
        hx::FullLog(hx::LogError).site(cSourcePath, __LINE__)
            << "route detection cannot run: its worker thread could not be made\n";
        job->mergeError(hx::sl_InsufficientRessources);
        invokeOnResult(job);
    }
    return job;
}

ConnectionSettingsManager::JobRef ConnectionSettingsManager::identifyConnectionSettings(
    const ResultCallback& callback, const std::string& serverUrl, const ProxyProperty* proxy, CONNECTION_MODI modi)
{
    return identifyConnectionSettings(callback, serverUrl, getDefaultStrategy(), proxy, modi);
}

SmartPtr<DetectionJob> ConnectionSettingsManager::createJob(const ResultCallback& callback,
                                                            const std::string& serverUrl,
                                                            DETECTION_STRATEGY strategy, const ProxyProperty* proxy,
                                                            CONNECTION_MODI modi)
{
    return SmartPtr<DetectionJob>(new DetectionJob(callback, serverUrl, strategy, proxy, modi));
}

void ConnectionSettingsManager::stopIdentification(const JobRef& job)
{
    if (!job)
        return;
    SmartPtr<DetectionInterface> running;
    {
        hx::threading::LockableGuard hold(&mLock);
        if (job.get() == mCurrentJob.get())
            running = mCurrentDetection;
    }
    if (running) {
        running->cancel();
        return;
    }
    if (auto* detectionJob = dynamic_cast<DetectionJob*>(job.get()))
        detectionJob->mergeError(hx::hx_UserCanceldAction);
}

void ConnectionSettingsManager::stopIdentifications()
{
    if (SmartPtr<DetectionJob> current = currentJob())
        stopIdentification(JobRef(current));
    hx::threading::LockableGuard hold(&mLock);
    for (const SmartPtr<DetectionJob>& job : mJobs)
        job->mergeError(hx::hx_UserCanceldAction);
}

bool ConnectionSettingsManager::isCurrentJob(const JobRef& job) const
{
    hx::threading::LockableGuard hold(&mLock);
    return job && job.get() == mCurrentJob.get();
}

SmartPtr<DetectionJob> ConnectionSettingsManager::currentJob() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mCurrentJob;
}

SmartPtr<DetectionInterface> ConnectionSettingsManager::currentDetection() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mCurrentDetection;
}

void ConnectionSettingsManager::addJob(const SmartPtr<DetectionJob>& job)
{
    {
        hx::threading::LockableGuard hold(&mLock);
        mJobs.push_back(job);
    }
    processJobsQueue();
}

void ConnectionSettingsManager::processJobsQueue()
{
    if (mQueueDepth.fetch_add(1) + 1 == 1) {
        while (SmartPtr<DetectionJob> job = getNextJob())
            processJob(job);
    }
    mQueueDepth.fetch_sub(1);
}

SmartPtr<DetectionJob> ConnectionSettingsManager::getNextJob()
{
    hx::threading::LockableGuard hold(&mLock);
    if (mJobs.empty())
        return SmartPtr<DetectionJob>();
    SmartPtr<DetectionJob> job = mJobs.front();
    mJobs.pop_front();
    return job;
}

void ConnectionSettingsManager::processJob(const SmartPtr<DetectionJob>& job)
{
    job->clearRoutes();
    {
        hx::threading::LockableGuard hold(&mLock);
        mCurrentJob = job;
        mCurrentDetection = DetectionInterface::createDetection();
    }
    SmartPtr<DetectionInterface> detection = currentDetection();
    const int jobStrategy = job->getStrategy();
    if (!detection) {
        job->mergeError(hx::sl_GeneralException);
    } else if (!((jobStrategy & DS_CACHED_PROXY) && tryUseCachedRoutes(job))) {
        int serverStrategy = jobStrategy;
        int loginStrategy = jobStrategy;
        ProxyProperty proxy;
        proxy.mUserAgent = job->getProxy().mUserAgent;
        autoCompleteServer(proxy, serverStrategy);
        while (job->getLastError() == hx::NoError) {
            proxy.mIgnoreSSLServerCert = getAppWideProxy().mIgnoreSSLServerCert;
            Route request;
            request.mUrl = Url(job->getServerUrl());
            request.mMode = job->getAllowedModi();
            request.mProxy = proxy;
            const Route result = detection->detect(request);
            assignProxyValues(proxy, result.mProxy);
            if (result.mLastError == hx::NoError) {
                job->addRoute(result);
                break;
            }
            if (result.mLastError == hx::sl_UnknownNetworkProperties) {
                if (autoCompleteServer(proxy, serverStrategy) == DS_NONE)
                    job->mergeError(askUserForProxySettings(proxy));
                loginStrategy = jobStrategy;
            } else if (result.mLastError == hx::sl_WrongProxyCredentials) {
                if (autoCompleteLogin(proxy, loginStrategy) == DS_NONE) {
                    job->mergeError(askUserForLoginSettings(proxy));
                    {
                        hx::threading::LockableGuard hold(&mLock);
                        assignProxyValues(mCachedProxy, proxy);
                    }
                    postChangeConfiguration();
                }
            } else {
                loginStrategy = jobStrategy;
                job->mergeError(result.mLastError);
            }
        }
    }
    evualateJobResult(job);
    cleanUpCurrentDetection();
}

bool ConnectionSettingsManager::tryUseCachedRoutes(const SmartPtr<DetectionJob>& job)
{
    Route cached;
    {
        hx::threading::LockableGuard hold(&mCachedRoutesLock);
        auto found = mCachedRoutes.find(UrlParser::getScheme(job->getServerUrl()));
        if (found == mCachedRoutes.end() || found->second.mLastError != hx::NoError)
            return false;
        cached = found->second;
    }
    Route route;
    route.mUrl = Url(job->getServerUrl());
    route.mMode = cached.mMode;
    route.mProxy = cached.mProxy;
    currentDetection()->checkRoute(route);
    job->addRoute(route);
    return true;
}

hx::ErrorID ConnectionSettingsManager::askUserForProxySettings(const ProxyProperty&)
{
    SmartPtr<DetectionJob> job = currentJob();
    job->mergeError(hx::sl_UnknownNetworkProperties);
    return job->getLastError();
}

hx::ErrorID ConnectionSettingsManager::askUserForLoginSettings(const ProxyProperty&)
{
    return currentJob()->getLastError() == hx::hx_UserCanceldAction ? hx::sl_DisconnectByUser
                                                                     : hx::sl_WrongProxyCredentials;
}

void ConnectionSettingsManager::evualateJobResult(const SmartPtr<DetectionJob>& job)
{
    const hx::ErrorID error = job->getLastError();
    if (error == hx::NoError) {
        const Routes2Server routes = job->getRoutes();
        setCachedProxyFromRoutes(routes);
        setAndSaveCachedRouteFromRoutes(routes);
    } else if (error != hx::hx_UserCanceldAction && error != hx::sl_WrongProxyCredentials &&
               getCachedProxy().equals(job->getProxy())) {
        clearCachedProxy();
    }
    invokeOnResult(job);
}

void ConnectionSettingsManager::invokeOnResult(const SmartPtr<DetectionJob>& job)
{
    const Routes2Server routes = job->getRoutes();
    const hx::ErrorID error = job->getLastError();
    const ResultCallback callback = job->callback();
    // Looked up and pinned in one step: the asking thread may end, and its thread object go,
    // while the result is being posted to it.
    const bool posted = hx::threading::ThreadObj::postToInternalId(
                            job->creatorThreadId(), hx::delegate::makeFunctorBox([callback, routes, error] {
                                hx::ErrorID code = error;
                                if (callback)
                                    callback(routes, code);
                            }))
                            .second;
    if (!posted)
        hx::FullLog(hx::LogWarning).site(cSourcePath, __LINE__)
            << "route detection result dropped: the asking thread has ended (" << error << ")\n";
}

void ConnectionSettingsManager::cleanUpCurrentDetection()
{
    hx::threading::LockableGuard hold(&mLock);
    mCurrentDetection = SmartPtr<DetectionInterface>();
    mCurrentJob = SmartPtr<DetectionJob>();
}

ConnectionSettingsManager::DETECTION_STRATEGY ConnectionSettingsManager::getDefaultStrategy(int strategy)
{
    for (DETECTION_STRATEGY bit : cSourceOrder)
        if (strategy & bit)
            return bit;
    return DS_NONE;
}

ProxyProperty ConnectionSettingsManager::getProxyFromStrategy(DETECTION_STRATEGY bit) const
{
    hx::threading::LockableGuard hold(&mLock);
    if (bit & DS_CACHED_PROXY)
        return mCachedProxy;
    if (bit & DS_JOB_PROXY)
        return mCurrentJob ? mCurrentJob->getProxy() : noProxy();
    if (bit & DS_APP_WIDE_PROXY)
        return mAppWideProxy;
    if ((bit & DS_SAVED_PROXY) && !(bit & DS_NO_PROXY))
        return mSavedProxy;
    return noProxy();
}

ConnectionSettingsManager::DETECTION_STRATEGY ConnectionSettingsManager::autoCompleteServer(ProxyProperty& proxy,
                                                                                            int& strategy) const
{
    for (DETECTION_STRATEGY bit = getDefaultStrategy(strategy); bit != DS_NONE; bit = getDefaultStrategy(strategy)) {
        const ProxyProperty source = getProxyFromStrategy(bit);
        strategy &= ~bit;
        const bool usable = source.mBehaviour == NO_PROXY ||
                            (source.mBehaviour != UNKNOWN_PROPERTIES &&
                             !source.mAddress.mData.equals(proxy.mAddress.mData));
        if (!usable)
            continue;
        proxy.mAddress = source.mAddress;
        proxy.mAuthType = source.mAuthType;
        proxy.mUserAgent = source.mUserAgent;
        proxy.mBehaviour = source.mBehaviour;
        if (proxy.mLogin.mData.mLogin.empty())
            proxy.mLogin = source.mLogin;
        return bit;
    }
    return DS_NONE;
}

ConnectionSettingsManager::DETECTION_STRATEGY ConnectionSettingsManager::autoCompleteLogin(ProxyProperty& proxy,
                                                                                           int& strategy) const
{
    for (DETECTION_STRATEGY bit = getDefaultStrategy(strategy); bit != DS_NONE; bit = getDefaultStrategy(strategy)) {
        const ProxyProperty source = getProxyFromStrategy(bit);
        strategy &= ~bit;
        const ProxyLogin& login = source.mLogin.mData;
        if (login.mLogin.empty() || login.equals(proxy.mLogin.mData))
            continue;
        proxy.mLogin = source.mLogin;
        return bit;
    }
    return DS_NONE;
}

void ConnectionSettingsManager::clearCachedRoutes()
{
    if (SmartPtr<ConnectionSettingsWorker> worker = ConnectionSettingsWorker::getSingleton();
        worker && hx::threading::Thread::currentThread() != worker.get()) {
        // Without a worker thread no detection runs that could be using the routes.
        if (postToWorker([](ConnectionSettingsManager& manager) { manager.clearCachedRoutes(); }))
            return;
    }
    hx::threading::LockableGuard hold(&mCachedRoutesLock);
    mCachedRoutes.clear();
}

void ConnectionSettingsManager::clearCachedProxy()
{
    {
        hx::threading::LockableGuard hold(&mLock);
        assignProxyValues(mCachedProxy, noProxy());
    }
    postChangeConfiguration();
}

void ConnectionSettingsManager::clearCache()
{
    clearCachedRoutes();
    clearCachedProxy();
}

void ConnectionSettingsManager::setCachedRoute(const Route& route)
{
    hx::threading::LockableGuard hold(&mCachedRoutesLock);
    mCachedRoutes[route.mUrl.getScheme()] = route;
}

void ConnectionSettingsManager::setAndSaveCachedRouteFromRoutes(const Routes2Server& routes)
{
    if (const Route* usable = routes.firstUsableRoute())
        setCachedRoute(*usable);
}

void ConnectionSettingsManager::setCachedProxyFromRoutes(const Routes2Server& routes)
{
    const Route* usable = routes.firstUsableRoute();
    if (!usable || (usable->mProxy.mBehaviour & (HAS_PROXY | UNKNOWN_PROPERTIES)) != HAS_PROXY)
        return;
    {
        hx::threading::LockableGuard hold(&mLock);
        assignProxyValues(mCachedProxy, usable->mProxy);
    }
    postChangeConfiguration();
}

void ConnectionSettingsManager::getSchemeSpecificRoutes(std::map<URL_SCHEME, Route>* routes) const
{
    hx::threading::LockableGuard hold(&mCachedRoutesLock);
    *routes = mCachedRoutes;
}

void ConnectionSettingsManager::postChangeConfiguration()
{
    std::shared_ptr<Life> life = mLife;
    hx::threading::post2current(hx::delegate::makeFunctorBox([life] {
        boost::lock_guard<boost::recursive_mutex> hold(life->mMutex);
        if (life->mManager)
            life->mManager->triggerChangeCachedRoute();
    }));
}

void ConnectionSettingsManager::triggerChangeCachedRoute()
{
    mConfigurationChanged();
}

ConnectionSettingsManager::DETECTION_STRATEGY ConnectionSettingsManager::getDefaultStrategy() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mDefaultStrategy;
}

void ConnectionSettingsManager::setDefaultStrategy(DETECTION_STRATEGY strategy)
{
    hx::threading::LockableGuard hold(&mLock);
    mDefaultStrategy = strategy;
}

ProxyProperty ConnectionSettingsManager::getAppWideProxy() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mAppWideProxy;
}

void ConnectionSettingsManager::setAppWideProxy(const ProxyProperty& proxy)
{
    bool changed = false;
    {
        hx::threading::LockableGuard hold(&mLock);
        changed = !sameConfiguredProxy(proxy, mAppWideProxy);
        mAppWideProxy = proxy;
    }
    // A cached route may go through this proxy as it was, with the address, login and scheme it
    // replaces, and a search that took the route would go that way again: the next search finds
    // the way anew.
    if (changed)
        clearCachedRoutes();
}

CONNECTION_MODI ConnectionSettingsManager::getAppWideAllowedModi() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mAppWideAllowedModi;
}

void ConnectionSettingsManager::setAppWideAllowedModi(CONNECTION_MODI modi)
{
    hx::threading::LockableGuard hold(&mLock);
    mAppWideAllowedModi = modi;
}

ProxyProperty ConnectionSettingsManager::getSavedProxy() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mSavedProxy;
}

void ConnectionSettingsManager::setSavedProxy(const ProxyProperty& proxy)
{
    hx::threading::LockableGuard hold(&mLock);
    mSavedProxy = proxy;
}

ProxyProperty ConnectionSettingsManager::getCachedProxy() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mCachedProxy;
}

Route ConnectionSettingsManager::getLastUsedRoute() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mLastUsedRoute;
}

void ConnectionSettingsManager::setLastUsedRoute(const Route& route)
{
    hx::threading::LockableGuard hold(&mLock);
    mLastUsedRoute = route;
}

void ConnectionSettingsManager::setDynamicForwardAddress(const Url& url)
{
    hx::threading::LockableGuard hold(&mLock);
    mDynamicForwardAddress = url;
}

Url ConnectionSettingsManager::getDynamicForwardAddress() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mDynamicForwardAddress;
}

void ConnectionSettingsManager::setSessionServerIP(const std::string& ip)
{
    hx::threading::LockableGuard hold(&mLock);
    mSessionServerIP = ip;
}

std::string ConnectionSettingsManager::getSessionServerIP() const
{
    hx::threading::LockableGuard hold(&mLock);
    return mSessionServerIP;
}

CONNECTION_MODI ConnectionSettingsManager::getAbstractModi(const std::string& serverUrl)
{
    switch (UrlParser::getScheme(serverUrl)) {
    case URL_SCHEME_HTTP:
        return MODI_FOR_HTTP;
    case URL_SCHEME_HTTPS:
        return MODI_FOR_HTTPS;
    case URL_SCHEME_ZOZ:
        return MODI_FOR_ZOZ;
    default:
        return UNDEFINED_MODE;
    }
}

} // namespace sl
