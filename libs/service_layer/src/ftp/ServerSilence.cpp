#include "ftp/ServerSilence.h"

#include "time/Clock.h"

namespace service::ftp {

bool ServerSilence::waitedOutTheLimit()
{
    const int64_t now = hx::time::time_passed_ms();
    if (!mWaitingSince)
        mWaitingSince = now;
    return now - *mWaitingSince >= mLimitMs;
}

} // namespace service::ftp
