#pragma once
// The joiner of several asynchronous steps: each step gets one counted success and one counted
// failure callback and calls exactly one of them; once every step has answered, one final
// callback fires on the thread of the last answer: the failure callback with the first error
// when a step failed, the success callback otherwise (an empty final callback is skipped).
// The joiner holds itself until then, so its maker may drop it. The counted callbacks may be
// called on any thread; they reach nothing once the joiner is gone.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <mutex>
#include <string>

namespace hx::delegate {

class SyncCallbacks : public CallBack, public smart_ptr::Obj {
public:
    using Success = boost::function<void()>;
    using Failure = boost::function<void(ErrorID)>;

    SyncCallbacks(const Success& onAllDone, const Failure& onFailed);
    ~SyncCallbacks() override;

    // One counted step each; call them before the first step can answer.
    Success bindSuccess();
    Failure bindError();

    void onSuccess();
    // The text is not used.
    void onError(ErrorID code, const std::string& text);

protected:
    // Counts a success binder without handing it out.
    void countSuccess();
    // One step has answered (with code, 0 for success); fires and releases when it was the last.
    void answered(ErrorID code);

private:
    void onErrorCode(ErrorID code);

    std::mutex mLock;
    Success mOnAllDone;
    Failure mOnFailed;
    uint32_t mPendingSuccesses = 0;
    uint32_t mPendingFailures = 0;
    ErrorID mFirstError = ErrorID(0);
    SmartPtr<SyncCallbacks> mSelf;
};

} // namespace hx::delegate
