#include "ftp/RunningTransfers.h"

namespace service::ftp {

bool RunningTransfers::stop(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mStopRequested = true;
    const bool noneRuns = mLeft.wait_for(lock, wait, [this] { return mRunning == 0; });
    mWaitOver = true;
    return noneRuns;
}

// Under the lock with the stop, so that a job either counts before the stop waits or sees it.
bool RunningTransfers::admit()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopRequested)
        return false;
    ++mRunning;
    return true;
}

// Under the lock with the end of the stop's wait, so that a job either ends within the wait
// and reports or ends after it and stays silent.
bool RunningTransfers::leave(bool admitted)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (admitted && --mRunning == 0)
        mLeft.notify_all();
    return !mWaitOver;
}

} // namespace service::ftp
