#include "delegate/SyncCallbacks.h"

#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"
#include "threading/Posting.h"

#include <utility>

namespace hx::delegate {

SyncCallbacks::SyncCallbacks(const Success& onAllDone, const Failure& onFailed)
    : mOnAllDone(onAllDone), mOnFailed(onFailed), mSelf(this)
{
}

SyncCallbacks::~SyncCallbacks()
{
    disconnect_all();
}

SyncCallbacks::Success SyncCallbacks::bindSuccess()
{
    countSuccess();
    signal<void()> slot;
    slot.connect(this, &SyncCallbacks::onSuccess);
    return slot;
}

SyncCallbacks::Failure SyncCallbacks::bindError()
{
    return countedCode(mPendingFailures, &SyncCallbacks::onErrorCode);
}

SyncCallbacks::Failure SyncCallbacks::bindWarning()
{
    return countedCode(mPendingFailures, &SyncCallbacks::onWarning);
}

SyncCallbacks::Failure SyncCallbacks::bindErrorOnly()
{
    return countedCode(mPendingStrands, &SyncCallbacks::onStrandEnded);
}

SyncCallbacks::Failure SyncCallbacks::countedCode(uint32_t& pending, void (SyncCallbacks::*answer)(ErrorID))
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        ++pending;
    }
    signal<void(ErrorID)> slot;
    slot.connect(this, answer);
    return slot;
}

void SyncCallbacks::triggerUpdate()
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (outstanding())
            return;
    }
    SmartPtr<SyncCallbacks> self(this);
    threading::post2current(makeFunctorBox([self] {
        std::unique_lock<std::mutex> hold(self->mLock);
        self->finishIfDone(hold);
    }));
}

void SyncCallbacks::countSuccess()
{
    std::lock_guard<std::mutex> hold(mLock);
    ++mPendingSuccesses;
}

void SyncCallbacks::onSuccess()
{
    answered(ErrorID(0));
}

void SyncCallbacks::onError(ErrorID code, const std::string&)
{
    answered(code);
}

void SyncCallbacks::onWarning(ErrorID)
{
    answered(ErrorID(0));
}

void SyncCallbacks::onErrorCode(ErrorID code)
{
    onError(code, std::string());
}

void SyncCallbacks::onStrandEnded(ErrorID code)
{
    std::unique_lock<std::mutex> hold(mLock);
    merge(&mFirstError, code);
    if (mPendingStrands > 0)
        --mPendingStrands;
    finishIfDone(hold);
}

void SyncCallbacks::answered(ErrorID code)
{
    std::unique_lock<std::mutex> hold(mLock);
    merge(&mFirstError, code);
    if (mPendingFailures > 0)
        --mPendingFailures;
    if (mPendingSuccesses > 0)
        --mPendingSuccesses;
    finishIfDone(hold);
}

void SyncCallbacks::finishIfDone(std::unique_lock<std::mutex>& hold)
{
    if (outstanding() || !mSelf)
        return;
    const ErrorID error = mFirstError;
    const Success success = error == ErrorID(0) ? mOnAllDone : Success();
    const Failure failure = error != ErrorID(0) ? mOnFailed : Failure();
    const SmartPtr<SyncCallbacks> release = std::move(mSelf);
    // Outside the lock: a final callback may start another joiner or drop this one.
    hold.unlock();
    if (!failure.empty())
        failure(error);
    else if (!success.empty())
        success();
}

} // namespace hx::delegate
