#pragma once
// Threads with a life-cycle state and a process-wide registry, their identities, and the
// call-queue thread ThreadObj whose queued calls run inside its alertable waits.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/QueuedCall.h"
#include "threading/QueuedCallRing.h"

#include "threading/QueueLock.h"

#include <boost/function.hpp>
#include <atomic>
#include <mutex>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <sys/types.h>
#include <type_traits>
#include <utility>

class QObject;
namespace boost {
class thread;
}

namespace hx::delegate {
class Foo_w_ArgsBase;
template <class Sig> class signal;
} // namespace hx::delegate

namespace hx::threading {

class CountableEvent;
class Thread;
class ThreadObj;

// The answer of every wait: 2 time-out, 3 calls queued (non-alertable wait), 4 finish
// requested, any other value the code of the CountableEvent that ended the wait.
using EVENT = uint32_t;
constexpr EVENT kWaitTimedOut = 2;
constexpr EVENT kWaitCallsQueued = 3;
constexpr EVENT kWaitFinish = 4;
// A time-out with all 32 bits set: no time-out.
constexpr unsigned int kInfinite = 0xFFFFFFFF;

enum TIMING_CATEGORY { USER_TIMING = 0, KERNEL_TIMING = 1 };
// Least combined CPU usage, in percent, for which a thread is listed in the timing dump.
constexpr int cLeastUsagePercentage = 3;

pthread_t GetCurrentThreadId();
pid_t GetCurrentProcessID();

// The identity of a thread: system id, internal id and thread object. Never changes and may
// outlive its thread.
class ThreadInfo : public smart_ptr::Obj {
public:
    // The calling thread: its registered identity, or its system id with internal id -1.
    ThreadInfo();
    ThreadInfo(pthread_t systemId, long internalId, Thread* thread);

    pthread_t GetSystemId() const { return mSystemId; }
    long GetInternalId() const { return mInternalId; }
    Thread* GetThread() const { return mThread; }
    // The thread object when it is a call-queue thread, else null.
    ThreadObj* GetThreadObj() const;
    bool isAlive() const;

private:
    pthread_t mSystemId;
    long mInternalId;
    Thread* mThread;
    bool mIsQueueThread;
};

// "ThreadInfo { sysid:0x… id=2 instance=0x…}"; the stream's number format is kept.
std::ostream& operator<<(std::ostream& os, const ThreadInfo& info);

class Thread : public smart_ptr::Obj {
public:
    enum State : int32_t { Created = 0, Starting = 1, Running = 2, Finished = 3 };

    Thread(const std::string& name, bool startNow, bool registerThread);
    ~Thread() override;

    virtual int32_t OnBeginThread() = 0;
    virtual void restartTimingPeriod();
    virtual std::ostream& dumpTiming(std::ostream& os);

    // Returns once the new thread runs; an adopted object runs its body inline.
    void Start();
    // The exit code, or sl_GeneralException without a system thread or on the thread itself.
    int32_t Join();
    void AssignCurrentThread();
    void AssignCurrentForeignThread();
    void EndForAssignedThread();

    int getPriority() { return 0; }
    int increasePriority(int) { return 0; }
    int decreasePriority(int) { return 0; }
    // Per-thread CPU times are not read on this platform: -1.
    int64_t absoluteTimingsQs(TIMING_CATEGORY) const { return -1; }
    int64_t relativeTimingsQs(TIMING_CATEGORY) const { return -1; }
    float cpuUsageInPercent(TIMING_CATEGORY category) const;
    float cpuUsageInPercent(long qs) const;

    State GetState() const;
    int32_t GetExitCode() const;
    pthread_t GetSystemId() const;
    long GetInternalId() const;
    SmartPtr<ThreadInfo> GetThreadInfo() const;
    const std::string& GetName() const { return mName; }
    int32_t GetKind() const { return mKind; }
    bool IsAdopted() const;

    // Restarts every registered thread's timing period; a thread is dumped to the log only
    // above cLeastUsagePercentage, which without CPU timings never happens here.
    static void dumpAllThreadTimings();
    static Thread* currentThread();
    static Thread* getThread(pthread_t systemId);
    static Thread* getThreadByInternalId(long internalId);
    static SmartPtr<ThreadInfo> getThreadInfo(pthread_t systemId);
    static bool isThreadAlive(long internalId);

protected:
    // Work that must still run before the thread counts as finished.
    virtual bool hasPendingWork_locked() const { return false; }
    virtual void runPendingWork() {}
    mutable QueueLock mStateLock;
    QueueCondition mStateCond;
    int32_t mKind = 0;
    bool mAdopted = false;
    State mState = Created;

private:
    void ThreadEntry();
    void takeIdentity_locked();
    void registerSelf();
    void unregisterSelf();

    std::unique_ptr<boost::thread> mThread;
    SmartPtr<ThreadInfo> mInfo;
    pthread_t mSystemId = static_cast<pthread_t>(-1);
    long mInternalId = -1;
    int32_t mExitCode = 0;
    std::string mName;
    bool mRegister;
    bool mRegistered = false;
    uint64_t mTimingPeriodStart = 0;
};

// The thread-state signal (delegate/Signals.h): emitted on every thread started by Start, with
// Running before its body and with Finished after it left the registry; never for adopted
// objects. Per-thread caches set up and free their data from it.
using ThreadStateSignal = delegate::signal<void(pthread_t, Thread::State)>;
ThreadStateSignal& GetThreadEvent();

class ThreadObj : public Thread {
public:
    using Call = SmartPtr<delegate::Foo_w_ArgsBase>;
    using PostResult = std::pair<uint64_t, bool>;

    ThreadObj(const std::string& name, bool startNow, bool registerThread);
    // Starts the thread and posts the call as its first queued call.
    ThreadObj(const std::string& name, delegate::Foo_w_ArgsBase* call, bool registerThread);
    ThreadObj(const std::string& name, const boost::function<void()>& body, bool registerThread);
    ~ThreadObj() override;

    // The queue loop: waits alertably until asked to finish, then drains the queue.
    int32_t OnBeginThread() override;

    // Ends and joins the thread, then waits until no post it accepted is still in the post hook
    // (the hook that calls it excepted).
    int32_t FinishThread(unsigned int ms = kInfinite);
    ErrorID FinishWithoutJoin();
    bool receivedFinish() const;
    bool hasEmptyQueue() const;
    bool receivedFinishAndEmptyQueue() const;
    uint64_t getExecutedCommands() const;
    size_t GetFuncQueueSize() const;

    // (sequence number, accepted). Accepted while starting or running, and always for a
    // thread object that adopted a running thread.
    PostResult post(const Call& call);
    // Posts a small callable (a lambda of up to three pointers or references) without
    // confirmation or thread context: the queue holds it in place, with no heap allocation.
    // Larger callables are boxed by the caller (delegate::makeFunctorBox).
    template <class F, class = std::enable_if_t<!std::is_convertible_v<F, Call>>> PostResult post(F&& callable)
    {
        static_assert(QueuedCall::fitsInPlace<std::decay_t<F>>, "box larger callables with makeFunctorBox");
        return postEntry(QueuedCall(std::forward<F>(callable)));
    }
    // Posts to the thread the call names, or to the calling thread when it names none.
    static PostResult post2thread(const Call& call);
    // Posts to the registered call-queue thread of an internal id, pinned while the call is
    // posted; (0, false) when there is none or it refuses.
    static PostResult postToInternalId(long internalId, const Call& call);
    // Posts to the registered call-queue thread of a system id; false when there is none or
    // it refuses.
    static bool postToSystemThread(pthread_t systemId, const Call& call);

    void signalTask();
    // The hook runs on the posting thread after each accepted post. A finish or a rebinding of
    // this thread waits for the hooks under way except its own, so no hook may wait for a thread
    // that finishes or rebinds this one; and as the post counts its hook as returned on this
    // thread object afterwards, a hook must not let go of the object's last hold.
    void installPostEvent(const boost::function<void()>& hook);
    // Binds the Qt object whose slot "triggerExecuteQueue()" drains the queue (null unbinds).
    // Returns once no post still schedules a drain on the object it replaces or is in the post
    // hook (the hook that calls it excepted).
    void assignQtCore(QObject* qtCore);
    // Keeps the object alive until this thread has run every call posted before now.
    void KeepAlive(smart_ptr::Obj* object);

    static ThreadObj* currentThreadObj();
    static ThreadObj* getThreadObjByInternalId(long internalId);

    EVENT Wait(unsigned int ms);
    EVENT WaitEx(unsigned int ms);
    EVENT WaitForObject(SmartPtr<CountableEvent>& event, unsigned int ms);
    EVENT WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned int ms);
    EVENT WaitExImpl(unsigned int ms, bool alertable, CountableEvent* event);
    // Sleeps without touching the queue.
    EVENT Sleep(unsigned int ms);

    Call popNextFunc();
    // Runs a call at once on the calling thread.
    void exec(const Call& call);

protected:
    bool hasPendingWork_locked() const override { return !mFuncQueue.empty(); }
    void runPendingWork() override;

private:
    friend class Thread;
    PostResult postEntry(QueuedCall&& entry);
    void execFirst_locked(std::unique_lock<QueueLock>& lock);
    // Takes the first queued call, leaves the lock and runs it; the lock stays left.
    void runFirstAndUnlock(std::unique_lock<QueueLock>& lock);
    EVENT pollQueue();
    void lookForWorkBeforeSleeping(std::unique_lock<QueueLock>& lock, const CountableEvent* event);
    // Ends a wait under the lock: runs what a finishing thread still has queued and hands
    // the rest to another sleeping waiter. Whether the thread is finishing.
    bool leaveWait(std::unique_lock<QueueLock>& lock);
    void scheduleQtDrain(QObject* qtCore);
    // Counts an outside call (see mOutsideCallsUnderWay) as returned.
    void leaveOutsideCall();
    // Waits under the lock until no outside call is under way but the calling thread's own
    // hooks of this queue.
    void awaitOutsideCalls(std::unique_lock<QueueLock>& lock);
    class OutsideCall;

    QObject* mQtCore = nullptr;
    // Posts that took the bound Qt object or the post hook under the lock and call them after
    // leaving it, counted under the lock until they have returned: a rebinding and a finish
    // wait for them, so that their callers may free what those calls reach.
    int mOutsideCallsUnderWay = 0;
    int mOutsideCallWaiters = 0;
    // Set under the lock; a poll that ends without retaking the lock reads it as it is.
    std::atomic<bool> mFinish{false};
    QueuedCallRing mFuncQueue;
    // Waits asleep inside WaitExImpl, counted under the lock: a post without any skips the wake-up.
    int mQueueWaiters = 0;
    // A post has woken the sleeping waiters and none of them has run since: later posts
    // need not wake them again.
    bool mWakePending = false;
    // How often an idle wait looks at the queue before it sleeps (about 30 ns a look), under the
    // lock: between a few hundred nanoseconds and about 6 microseconds.
    static constexpr int kFewestLooks = 16;
    static constexpr int kMostLooks = 200;
    int mLooksBeforeSleeping = kMostLooks;
    uint64_t mExecutedCommands = 0;
    // The sequence number of the next accepted call: always mExecutedCommands plus the
    // number of queued calls, kept as a count so that a post need not measure the queue.
    uint64_t mNextSequence = 0;
    boost::function<void()> mPostEvent;
};

// On a call-queue thread these wait like the thread object's own waits; elsewhere Sleep and
// SleepEx sleep plainly (answering 2) and the event waits adopt the thread for the wait.
EVENT Sleep(unsigned int ms);
EVENT SleepEx(unsigned int ms);
EVENT WaitForObject(SmartPtr<CountableEvent>& event, unsigned int ms);
EVENT WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned int ms);
// The function of the queued call that KeepAlive posts.
void KeepAlivePtr(const smart_ptr::HoldAlive& pin);

} // namespace hx::threading
