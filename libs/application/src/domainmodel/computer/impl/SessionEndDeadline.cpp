#include "domainmodel/computer/impl/SessionEndDeadline.h"

#include "time/Clock.h"

namespace application::dm {

void SessionEndDeadline::start()
{
    if (mRunning)
        return;
    mStartMs = hx::time::time_ms();
    mExpired = false;
    mRunning = true;
}

void SessionEndDeadline::clear()
{
    mExpired = false;
    mRunning = false;
}

bool SessionEndDeadline::checkExpiry()
{
    if (!mRunning || mExpired)
        return false;
    const int64_t remaining = cDurationMs - static_cast<int64_t>(hx::time::time_ms() - mStartMs);
    if (remaining > 0)
        return false;
    mExpired = true;
    return true;
}

} // namespace application::dm
