#include "ftp/RunningTransfers.h"

namespace service::ftp {

bool RunningTransfers::stop(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mStopRequested = true;
    return mLeft.wait_for(lock, wait, [this] { return mRunning == 0; });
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

void RunningTransfers::leave()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (--mRunning == 0)
        mLeft.notify_all();
}

} // namespace service::ftp
