/*
 * Runs a call after a pause that doubles with each timer started, up to a cap; destruction stops
 * the timer it still holds.
 */
#include "service/StoreWriteRetry.h"

#include "time/TimeOutTimer.h"

#include <algorithm>

namespace application::service {

StoreWriteRetry::~StoreWriteRetry()
{
    if (mTimer != 0)
        hx::time::TimeOutTimer::stop(mTimer);
}

void StoreWriteRetry::arm(const boost::function<void()>& call)
{
    if (mTimer != 0)
        return;
    mTimer = hx::time::TimeOutTimer::start(mPauseMs, call, mName);
    mPauseMs = std::min(2 * mPauseMs, cLongestPauseMs);
}

} // namespace application::service
