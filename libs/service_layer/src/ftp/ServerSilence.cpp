#include "ftp/ServerSilence.h"

#include "time/Clock.h"

namespace service::ftp {

void ServerSilence::callBegins()
{
    if (mDepth++ == 0 && !mLastCallTimedOut)
        mWaitingSince.reset();
}

void ServerSilence::callEnds(bool timedOut)
{
    if (--mDepth == 0)
        mLastCallTimedOut = timedOut;
}

bool ServerSilence::waitedOutTheLimit()
{
    if (!inCall())
        return false;
    const int64_t now = hx::time::time_passed_ms();
    if (!mWaitingSince)
        mWaitingSince = now;
    return now - *mWaitingSince >= mLimitMs;
}

} // namespace service::ftp
