#pragma once
// Schedules the next attempt to reach the connection server after a failed connect or a lost
// connection: every start arms one 500 ms time-out, whose expiry calls the owner back with
// the advice whether to clear the connection cache first (at most once per 60000 ms of
// continued failure). Owned through a plain pointer by the desired connection, which creates
// it, starts it after every failure that calls for a retry and deletes it when no more
// attempts are wanted. Constructed, started, fired and destroyed on one call-queue thread.

#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"

#include <boost/function.hpp>

#include <cstdint>

namespace application::dm {

class ConnectionReconnectService : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    enum RECONNECT_ADVICE { RECONNECT_ONLY = 0, CLEAR_CACHE_AND_RECONNECT = 1 };
    using AdviceCallback = boost::function<void(RECONNECT_ADVICE)>;

    static constexpr int32_t cReconnectTimeoutMs = 500;
    static constexpr int32_t cClearConnectionCacheAfterReconnectMsPassed = 60000;

    ConnectionReconnectService();
    // No callback after this: a queued expiry finds the object disconnected.
    ~ConnectionReconnectService() override;

    // Arms the time-out with this callback; while one is pending it does nothing and the
    // callback given here is dropped.
    void start(const AdviceCallback& callback);
    void stopTimer();
    bool isArmed() const { return mTimerId != -1; }
    int32_t getCurrentTimeOutDuration() const { return cReconnectTimeoutMs; }
    bool shouldClearConnectionCacheBeforeReconnect() const;
    void resetClearConnectionCache();

private:
    void createAndStartTimer();
    void onTimer();

    AdviceCallback mAdviceCallback;
    int64_t mTimerId = -1;
    uint64_t mClearCacheDueMs;
};

} // namespace application::dm
