#include "transport/DetectionJob.h"

#include "threading/Threads.h"

namespace sl {

namespace {

long currentInternalId()
{
    hx::threading::Thread* thread = hx::threading::Thread::currentThread();
    return thread ? thread->GetInternalId() : -1;
}

} // namespace

DetectionJob::DetectionJob(const ConnectionSettingsManager::ResultCallback& callback, const std::string& serverUrl,
                           DETECTION_STRATEGY strategy, const ProxyProperty* proxy, CONNECTION_MODI modi)
    : mCreatorThreadId(currentInternalId()), mCallback(callback), mServerUrl(serverUrl), mAllowedModi(modi),
      mStrategy(strategy)
{
    if (proxy)
        mProxy = *proxy;
}

Routes2Server DetectionJob::getRoutes() const
{
    hx::threading::LockableGuard hold(const_cast<DetectionJob*>(this));
    return mRoutes;
}

hx::ErrorID DetectionJob::getLastError() const
{
    hx::threading::LockableGuard hold(const_cast<DetectionJob*>(this));
    return mLastError;
}

void DetectionJob::addRoute(const Route& route)
{
    hx::threading::LockableGuard hold(this);
    mRoutes.mRoutes.push_back(route);
}

void DetectionJob::clearRoutes()
{
    hx::threading::LockableGuard hold(this);
    mRoutes.mRoutes.clear();
}

void DetectionJob::mergeError(hx::ErrorID error)
{
    hx::threading::LockableGuard hold(this);
    hx::merge(&mLastError, error);
}

} // namespace sl
