#include "presentation/UI/WrongPasswordPause.h"

#include "time/Clock.h"

#include <algorithm>

bool WrongPasswordPause::verify(const std::string& password)
{
    const uint64_t now = hx::time::time_ms();
    if (now < mNextTryAtMs)
        return false;
    if (mCheck(password)) {
        mPauseMs = 0;
        mNextTryAtMs = 0;
        return true;
    }
    mPauseMs = mPauseMs == 0 ? cFirstPauseMs : std::min(mPauseMs * 2, cLongestPauseMs);
    mNextTryAtMs = now + mPauseMs;
    return false;
}

uint64_t WrongPasswordPause::msUntilNextTry() const
{
    const uint64_t now = hx::time::time_ms();
    return now < mNextTryAtMs ? mNextTryAtMs - now : 0;
}
