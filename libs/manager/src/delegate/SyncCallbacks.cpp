#include "delegate/SyncCallbacks.h"

#include "delegate/Signals.h"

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
    {
        std::lock_guard<std::mutex> hold(mLock);
        ++mPendingFailures;
    }
    signal<void(ErrorID)> slot;
    slot.connect(this, &SyncCallbacks::onErrorCode);
    return slot;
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

void SyncCallbacks::onErrorCode(ErrorID code)
{
    onError(code, std::string());
}

void SyncCallbacks::answered(ErrorID code)
{
    SmartPtr<SyncCallbacks> release;
    Success success;
    Failure failure;
    ErrorID error = ErrorID(0);
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mFirstError == ErrorID(0))
            mFirstError = code;
        if (mPendingFailures > 0)
            --mPendingFailures;
        if (mPendingSuccesses > 0)
            --mPendingSuccesses;
        if (mPendingSuccesses != 0 || mPendingFailures != 0 || !mSelf)
            return;
        error = mFirstError;
        if (error != ErrorID(0))
            failure = mOnFailed;
        else
            success = mOnAllDone;
        release = std::move(mSelf);
    }
    // Outside the lock: a final callback may start another joiner or drop this one.
    if (!failure.empty())
        failure(error);
    else if (!success.empty())
        success();
}

} // namespace hx::delegate
