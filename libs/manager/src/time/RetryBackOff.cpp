#include "time/RetryBackOff.h"

#include "time/TimeOutTimer.h"

#include <algorithm>

namespace hx::time {

void RetryBackOff::arm(const boost::function<void()>& call)
{
    if (mTimer != 0)
        return;
    mTimer = TimeOutTimer::start(mPauseMs, call, mName);
    mPauseMs = std::min(2 * mPauseMs, cLongestPauseMs);
}

bool RetryBackOff::fired()
{
    if (mLateCalls > 0) {
        --mLateCalls;
        return false;
    }
    mTimer = 0;
    return true;
}

void RetryBackOff::stop()
{
    if (mTimer != 0 && !TimeOutTimer::stop(mTimer))
        ++mLateCalls;
    mTimer = 0;
}

} // namespace hx::time
