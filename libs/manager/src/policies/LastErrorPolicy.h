#pragma once
// A remembered last error with a signal that announces its changes in a later turn of the
// calling thread's queue.

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Threads.h"

#include <atomic>

namespace hx {

class LastErrorPolicy {
public:
    using ErrorSignal = delegate::signal<void(ErrorID)>;

    // Owner thread: the calling thread's queue thread (none on a thread without call queue).
    LastErrorPolicy();
    virtual ~LastErrorPolicy();
    LastErrorPolicy(const LastErrorPolicy&) = delete;
    LastErrorPolicy& operator=(const LastErrorPolicy&) = delete;

    // Stores a different value and calls notifyError(); an equal value changes nothing.
    void lastError(ErrorID error);
    ErrorID lastError() const;

    // Posts one change notice to the calling thread's queue, unless one is queued already or no
    // slot is connected. The notice emits the last error current when it runs, so changes made
    // before it runs are announced once, with the latest value. On a thread without call
    // queue (or one that refuses the post) the signal is emitted at once.
    virtual void notifyError();

    void attach(threading::ThreadObj* owner) { mOwner = owner; }
    void detach() { mOwner = nullptr; }
    threading::ThreadObj* ownerThread() const { return mOwner; }
    ErrorSignal& errorSignal() { return mErrorSignal; }

private:
    // Shared with queued notices, which may run after the policy is gone.
    struct State : smart_ptr::Obj {
        std::atomic<ErrorID> lastError{NoError};
        std::atomic<bool> noticeQueued{false};
    };
    static void deliverNotice(const SmartPtr<State>& state, const ErrorSignal& signal);

    SmartPtr<State> mState;
    threading::ThreadObj* mOwner;
    ErrorSignal mErrorSignal;
};

} // namespace hx
