#include "domainmodel/online/impl/ConnectionReconnectService.h"

#include "FuncAndLine.h"
#include "delegate/Signals.h"
#include "threading/Threads.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"

namespace application::dm {

ConnectionReconnectService::ConnectionReconnectService()
    : mClearCacheDueMs(hx::time::time_ms() + cClearConnectionCacheAfterReconnectMsPassed)
{
}

ConnectionReconnectService::~ConnectionReconnectService()
{
    disconnect_all();
    stopTimer();
}

void ConnectionReconnectService::start(const AdviceCallback& callback)
{
    if (isArmed())
        return;
    mAdviceCallback = callback;
    createAndStartTimer();
}

void ConnectionReconnectService::createAndStartTimer()
{
    hx::delegate::signal<void()> call;
    call.connect(this, &ConnectionReconnectService::onTimer,
                 ownerThread() ? ownerThread()->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>());
    mTimerId = hx::time::TimeOutTimer::start(
        getCurrentTimeOutDuration(), boost::function<void()>(call),
        MakeMSVCLikeFuncAndLine("void application::dm::ConnectionReconnectService::createAndStartTimer()", 48));
}

void ConnectionReconnectService::onTimer()
{
    stopTimer();
    RECONNECT_ADVICE advice = RECONNECT_ONLY;
    if (hx::time::time_ms() > mClearCacheDueMs) {
        resetClearConnectionCache();
        advice = CLEAR_CACHE_AND_RECONNECT;
    }
    // The owner may delete this service from inside the callback.
    const AdviceCallback callback = mAdviceCallback;
    callback(advice);
}

void ConnectionReconnectService::stopTimer()
{
    if (mTimerId == -1)
        return;
    hx::time::TimeOutTimer::stop(mTimerId);
    mTimerId = -1;
}

bool ConnectionReconnectService::shouldClearConnectionCacheBeforeReconnect() const
{
    return mClearCacheDueMs < hx::time::time_ms();
}

void ConnectionReconnectService::resetClearConnectionCache()
{
    mClearCacheDueMs = hx::time::time_ms() + cClearConnectionCacheAfterReconnectMsPassed;
}

} // namespace application::dm
