#pragma once
// The joiner of several asynchronous steps: each step gets one counted success and one counted
// failure callback and calls exactly one of them; once every step has answered, one final
// callback fires on the thread of the last answer: the failure callback with the first error
// when a step failed, the success callback otherwise (an empty final callback is skipped).
// The joiner holds itself until then, so its maker may drop it. The counted callbacks may be
// called on any thread; they reach nothing once the joiner is gone. A step that answers with
// one code (0 for success) takes an error-only strand instead of the pair; a joiner that may
// end up without any step is settled with triggerUpdate, which never answers inside the call.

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
    // A counted step whose failure is not worth failing the whole for: its code is dropped and
    // the step counts as answered, as a success would.
    Failure bindWarning();
    // One counted strand that merges the code it is given (0 for success) and ends.
    Failure bindErrorOnly();
    // Nothing while answers are outstanding; otherwise the check whether to answer is posted
    // to the calling thread's queue, so a joiner without steps answers on a later turn.
    void triggerUpdate();

    void onSuccess();
    // The text is not used.
    void onError(ErrorID code, const std::string& text);
    // The code is not recorded.
    void onWarning(ErrorID code);

protected:
    // Counts a success binder without handing it out.
    void countSuccess();
    // One step has answered (with code, 0 for success); fires and releases when it was the last.
    void answered(ErrorID code);

private:
    void onErrorCode(ErrorID code);
    void onStrandEnded(ErrorID code);
    // Counts one more outstanding answer of that kind and hands out the callback that gives it.
    Failure countedCode(uint32_t& pending, void (SyncCallbacks::*answer)(ErrorID));
    bool outstanding() const { return mPendingSuccesses != 0 || mPendingFailures != 0 || mPendingStrands != 0; }
    // Answers once when nothing is outstanding any more; called with the lock held, which it releases.
    void finishIfDone(std::unique_lock<std::mutex>& hold);

    std::mutex mLock;
    Success mOnAllDone;
    Failure mOnFailed;
    uint32_t mPendingSuccesses = 0;
    uint32_t mPendingFailures = 0;
    uint32_t mPendingStrands = 0;
    ErrorID mFirstError = ErrorID(0);
    SmartPtr<SyncCallbacks> mSelf;
};

} // namespace hx::delegate
