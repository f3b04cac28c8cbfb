#include "threading/Threads.h"

#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"
#include "log/FullLog.h"
#include "threading/Locks.h"
#include "time/Clock.h"
#include "unix/CrashSignalStack.h"

#include <QObject>
#include <QTimer>

#include <boost/bind/bind.hpp>
#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <unistd.h>

namespace hx::threading {
namespace {

// The process-wide thread registry: by system id and by internal id, under one lock.
struct Registry {
    boost::mutex lock;
    std::map<pthread_t, Thread*> bySystemId;
    std::map<long, Thread*> byInternalId;
    std::atomic<int32_t> nextId{1};
};

Registry& registry()
{
    static Registry* instance = new Registry; // lives until the last thread has left
    return *instance;
}

// Counts a call-queue wait asleep on its thread's condition. The waiter counts itself under
// its thread's lock before it sleeps, and a post reads the count under that lock after
// queueing, so a post that reads zero has no sleeper to wake.
class SleepingWaiter {
public:
    explicit SleepingWaiter(int& count) : mCount(count) { ++mCount; }
    ~SleepingWaiter() { --mCount; }
    SleepingWaiter(const SleepingWaiter&) = delete;
    SleepingWaiter& operator=(const SleepingWaiter&) = delete;

private:
    int& mCount;
};

// The post hooks the calling thread is in, innermost first: a finish or a rebinding that a hook
// makes of its own queue does not wait for the hook that makes it, which would never return.
class OwnHookCall {
public:
    explicit OwnHookCall(const ThreadObj* queue) : mQueue(queue), mOuter(sInnermost) { sInnermost = this; }
    ~OwnHookCall() { sInnermost = mOuter; }
    OwnHookCall(const OwnHookCall&) = delete;
    OwnHookCall& operator=(const OwnHookCall&) = delete;

    // How many of the hooks the calling thread is in are the queue's.
    static int countFor(const ThreadObj* queue)
    {
        int count = 0;
        for (const OwnHookCall* call = sInnermost; call; call = call->mOuter)
            count += call->mQueue == queue;
        return count;
    }

private:
    const ThreadObj* mQueue;
    const OwnHookCall* mOuter;
    static thread_local const OwnHookCall* sInnermost;
};

thread_local const OwnHookCall* OwnHookCall::sInnermost = nullptr;

} // namespace

// Counts an outside call as returned when it leaves its scope, also by an exception: a hook or a
// drain's scheduling that threw would otherwise hold every later finish or rebinding for good.
class ThreadObj::OutsideCall {
public:
    explicit OutsideCall(ThreadObj* queue) : mQueue(queue) {}
    ~OutsideCall()
    {
        if (mQueue)
            mQueue->leaveOutsideCall();
    }
    OutsideCall(const OutsideCall&) = delete;
    OutsideCall& operator=(const OutsideCall&) = delete;

private:
    ThreadObj* mQueue;
};

namespace {

template <class Map, class Key> Thread* lookUp(const Map& map, const Key& key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

// Looks a call-queue thread up under the registry lock and pins it before the lock is
// released, so that it cannot be deleted while a call is posted to it.
template <class Map, class Key> ThreadObj* pinQueueThread(const Map& map, const Key& key, smart_ptr::HoldAlive& pin)
{
    boost::lock_guard<boost::mutex> guard(registry().lock);
    Thread* thread = lookUp(map, key);
    if (!thread || thread->GetKind() != 1)
        return nullptr;
    pin.set(thread);
    return pin.get() ? static_cast<ThreadObj*>(thread) : nullptr;
}

} // namespace

ThreadStateSignal& GetThreadEvent()
{
    static ThreadStateSignal* instance = new ThreadStateSignal; // threads may still end during exit
    return *instance;
}

pthread_t GetCurrentThreadId()
{
    return pthread_self();
}

pid_t GetCurrentProcessID()
{
    return getpid();
}

// ---------------------------------------------------------------------------------------
// ThreadInfo

ThreadInfo::ThreadInfo() : mSystemId(pthread_self()), mInternalId(-1), mThread(nullptr), mIsQueueThread(false)
{
    boost::lock_guard<boost::mutex> guard(registry().lock);
    if (Thread* thread = lookUp(registry().bySystemId, mSystemId)) {
        mInternalId = thread->GetInternalId();
        mThread = thread;
        mIsQueueThread = thread->GetKind() == 1;
    }
}

ThreadInfo::ThreadInfo(pthread_t systemId, long internalId, Thread* thread)
    : mSystemId(systemId), mInternalId(internalId), mThread(thread), mIsQueueThread(thread && thread->GetKind() == 1)
{
}

ThreadObj* ThreadInfo::GetThreadObj() const
{
    return mIsQueueThread ? static_cast<ThreadObj*>(mThread) : nullptr;
}

bool ThreadInfo::isAlive() const
{
    return Thread::isThreadAlive(mInternalId);
}

std::ostream& operator<<(std::ostream& os, const ThreadInfo& info)
{
    const std::ios::fmtflags flags = os.flags();
    os << "ThreadInfo { sysid:" << reinterpret_cast<const void*>(info.GetSystemId()) << " id=" << std::dec
       << info.GetInternalId() << " instance=0x" << std::hex << reinterpret_cast<uintptr_t>(info.GetThread()) << "}";
    os.flags(flags); // later numbers of the same line stay in the caller's format
    return os;
}

// ---------------------------------------------------------------------------------------
// Thread

Thread::Thread(const std::string& name, bool startNow, bool registerThread) : mName(name), mRegister(registerThread)
{
    if (startNow)
        Start();
}

Thread::~Thread()
{
    mInfo.reset();
    if (mThread && mThread->joinable())
        mThread->detach();
}

void Thread::Start()
{
    std::unique_lock<QueueLock> lock(mStateLock);
    if (mAdopted) {
        lock.unlock();
        ThreadEntry();
        return;
    }
    try {
        mThread = std::make_unique<boost::thread>(boost::bind(&Thread::ThreadEntry, this));
    } catch (const boost::thread_resource_error& error) {
        // No system thread (a process or address-space limit): the object ends before it began,
        // so that its queue refuses posts as after an end and Join answers at once, and the
        // caller's work fails instead of the process.
        mState = Finished;
        mExitCode = sl_GeneralException;
        lock.unlock();
        FullLog{LogError}.site("libs/manager/src/threading/Threads", __LINE__)
            << "the thread " << mName << " could not be started: " << error.what();
        return;
    }
    mState = Starting;
    mStateCond.wait(lock, [this] { return mState == Running || mState == Finished; });
}

void Thread::takeIdentity_locked()
{
    mSystemId = pthread_self();
    mInternalId = ++registry().nextId;
    mInfo = new ThreadInfo(mSystemId, mInternalId, this);
}

void Thread::registerSelf()
{
    if (!mRegister)
        return;
    boost::lock_guard<boost::mutex> guard(registry().lock);
    registry().bySystemId[mSystemId] = this;
    registry().byInternalId[mInternalId] = this;
    mRegistered = true;
}

void Thread::unregisterSelf()
{
    if (!mRegistered)
        return;
    boost::lock_guard<boost::mutex> guard(registry().lock);
    auto bySystem = registry().bySystemId.find(mSystemId);
    if (bySystem != registry().bySystemId.end() && bySystem->second == this)
        registry().bySystemId.erase(bySystem);
    auto byInternal = registry().byInternalId.find(mInternalId);
    if (byInternal != registry().byInternalId.end() && byInternal->second == this)
        registry().byInternalId.erase(byInternal);
    mRegistered = false;
}

void Thread::ThreadEntry()
{
    std::unique_lock<QueueLock> lock(mStateLock);
    const bool adopted = mAdopted;
    // A stack overflow of the body still reaches the crash report.
    std::optional<basic_service::CrashSignalStack> signalStack;
    if (!adopted)
        signalStack.emplace();
    if (!adopted) {
        takeIdentity_locked();
        lock.unlock();
        registerSelf();
        lock.lock();
    }
    mState = Running;
    const pthread_t systemId = mSystemId;
    lock.unlock();
    mStateCond.notify_all();
    if (!adopted)
        GetThreadEvent()(systemId, Running);

    const int32_t result = OnBeginThread();

    // Calls accepted after the body's last drain still run before the thread counts as
    // finished and refuses further posts.
    for (;;) {
        lock.lock();
        if (!hasPendingWork_locked()) {
            mState = Finished;
            mExitCode = result;
            lock.unlock();
            break;
        }
        lock.unlock();
        runPendingWork();
    }
    if (!adopted) {
        unregisterSelf();
        GetThreadEvent()(systemId, Finished);
    }
}

int32_t Thread::Join()
{
    SmartPtr<ThreadInfo> info = GetThreadInfo();
    if (!mThread || (info && pthread_equal(info->GetSystemId(), pthread_self())))
        return sl_GeneralException;
    mThread->join();
    return GetExitCode();
}

void Thread::AssignCurrentThread()
{
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        takeIdentity_locked();
        mState = Starting;
        mAdopted = true;
    }
    registerSelf();
}

void Thread::AssignCurrentForeignThread()
{
    AssignCurrentThread();
    std::lock_guard<QueueLock> guard(mStateLock);
    mState = Running;
}

void Thread::EndForAssignedThread()
{
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        mState = Finished;
    }
    unregisterSelf();
}

float Thread::cpuUsageInPercent(TIMING_CATEGORY category) const
{
    return cpuUsageInPercent(static_cast<long>(absoluteTimingsQs(category)));
}

float Thread::cpuUsageInPercent(long qs) const
{
    const float elapsed = static_cast<float>(static_cast<uint64_t>(time::time_qs() - mTimingPeriodStart));
    if (elapsed <= 0)
        return 0;
    const int32_t r = static_cast<int32_t>(static_cast<float>(qs) * 10000 / elapsed);
    return r > 0 ? static_cast<float>(r) / 100 : 0;
}

void Thread::restartTimingPeriod()
{
    mTimingPeriodStart = time::time_qs();
}

std::ostream& Thread::dumpTiming(std::ostream& os)
{
    const float user = cpuUsageInPercent(USER_TIMING);
    const float kernel = cpuUsageInPercent(KERNEL_TIMING);
    os << user + kernel << "% ($" << reinterpret_cast<const void*>(GetSystemId()) << std::dec << ", '" << mName
       << "', user: " << user << "%, kernel: " << kernel << "%)";
    return os;
}

void Thread::dumpAllThreadTimings()
{
    boost::lock_guard<boost::mutex> guard(registry().lock);
    for (auto& entry : registry().bySystemId)
        entry.second->restartTimingPeriod();
}

Thread::State Thread::GetState() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mState;
}

int32_t Thread::GetExitCode() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mExitCode;
}

pthread_t Thread::GetSystemId() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mSystemId;
}

long Thread::GetInternalId() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mInternalId;
}

SmartPtr<ThreadInfo> Thread::GetThreadInfo() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mInfo;
}

bool Thread::IsAdopted() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mAdopted;
}

Thread* Thread::currentThread()
{
    return getThread(pthread_self());
}

Thread* Thread::getThread(pthread_t systemId)
{
    boost::lock_guard<boost::mutex> guard(registry().lock);
    return lookUp(registry().bySystemId, systemId);
}

Thread* Thread::getThreadByInternalId(long internalId)
{
    boost::lock_guard<boost::mutex> guard(registry().lock);
    return lookUp(registry().byInternalId, internalId);
}

SmartPtr<ThreadInfo> Thread::getThreadInfo(pthread_t systemId)
{
    smart_ptr::HoldAlive pin;
    Thread* thread = nullptr;
    {
        boost::lock_guard<boost::mutex> guard(registry().lock);
        thread = lookUp(registry().bySystemId, systemId);
        pin.set(thread);
    }
    return thread && pin.get() ? thread->GetThreadInfo() : SmartPtr<ThreadInfo>();
}

bool Thread::isThreadAlive(long internalId)
{
    smart_ptr::HoldAlive pin;
    Thread* thread = nullptr;
    {
        boost::lock_guard<boost::mutex> guard(registry().lock);
        thread = lookUp(registry().byInternalId, internalId);
        pin.set(thread);
    }
    if (!thread || !pin.get())
        return false;
    const State state = thread->GetState();
    return state == Starting || state == Running;
}

// ---------------------------------------------------------------------------------------
// ThreadObj

ThreadObj::ThreadObj(const std::string& name, bool startNow, bool registerThread) : Thread(name, false, registerThread)
{
    mKind = 1;
    if (startNow)
        Start();
}

ThreadObj::ThreadObj(const std::string& name, delegate::Foo_w_ArgsBase* call, bool registerThread)
    : ThreadObj(name, false, registerThread)
{
    Call first(call);
    Start();
    if (first)
        post(first);
}

ThreadObj::ThreadObj(const std::string& name, const boost::function<void()>& body, bool registerThread)
    : ThreadObj(name, delegate::makeFunctorBox(body).get(), registerThread)
{
}

ThreadObj::~ThreadObj()
{
    QueuedCallRing unrun;
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        mPostEvent.clear();
        unrun.swap(mFuncQueue);
    }
    while (!unrun.empty())
        unrun.takeFront().dropUnrun();
}

int32_t ThreadObj::OnBeginThread()
{
    while (WaitExImpl(kInfinite, true, nullptr) != kWaitFinish) {
    }
    return 0;
}

// The ended thread refuses posts; one of another thread that was accepted before may still be
// calling the post hook, whose objects its owner frees once the thread is finished.
int32_t ThreadObj::FinishThread(unsigned int)
{
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        mFinish = true;
    }
    mStateCond.notify_all();
    const int32_t code = Join();
    std::unique_lock<QueueLock> lock(mStateLock);
    awaitOutsideCalls(lock);
    return code;
}

ErrorID ThreadObj::FinishWithoutJoin()
{
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        if (mFinish)
            return sl_GeneralException;
        mFinish = true;
    }
    mStateCond.notify_all();
    return NoError;
}

bool ThreadObj::receivedFinish() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mFinish;
}

bool ThreadObj::hasEmptyQueue() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mFuncQueue.empty();
}

bool ThreadObj::receivedFinishAndEmptyQueue() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mFinish && mFuncQueue.empty();
}

uint64_t ThreadObj::getExecutedCommands() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mExecutedCommands;
}

size_t ThreadObj::GetFuncQueueSize() const
{
    std::lock_guard<QueueLock> guard(mStateLock);
    return mFuncQueue.size();
}

void ThreadObj::scheduleQtDrain(QObject* qtCore)
{
    QTimer::singleShot(0, qtCore, SLOT(triggerExecuteQueue()));
}

void ThreadObj::leaveOutsideCall()
{
    bool wakeWaiters = false;
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        --mOutsideCallsUnderWay;
        wakeWaiters = mOutsideCallWaiters > 0; // a waiter inside a hook waits for its own, not for none
    }
    if (wakeWaiters)
        mStateCond.notify_all();
}

void ThreadObj::awaitOutsideCalls(std::unique_lock<QueueLock>& lock)
{
    const int own = OwnHookCall::countFor(this);
    ++mOutsideCallWaiters;
    mStateCond.wait(lock, [this, own] { return mOutsideCallsUnderWay <= own; });
    --mOutsideCallWaiters;
}

ThreadObj::PostResult ThreadObj::post(const Call& call)
{
    if (!call)
        return {0, false};
    call->tryIncrementConfirmation();
    const PostResult result = postEntry(QueuedCall(call));
    if (!result.second)
        call->tryDecrementConfirmation(); // a refused call does not hold its waiter
    return result;
}

ThreadObj::PostResult ThreadObj::postEntry(QueuedCall&& entry)
{
    uint64_t sequence = 0;
    QObject* qtCore = nullptr;
    bool wake = false;
    boost::function<void()> hook;
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        const bool accepting = mAdopted || mState == Starting || mState == Running;
        if (!accepting)
            return {0, false};
        sequence = mNextSequence++;
        mFuncQueue.pushBack(std::move(entry));
        qtCore = mAdopted ? mQtCore : nullptr;
        // A waiter that starts later sees the call: only waiters already asleep need waking,
        // and only once until one of them is awake again.
        wake = mQueueWaiters > 0 && !mWakePending;
        mWakePending = mWakePending || wake;
        if (!mPostEvent.empty())
            hook = mPostEvent;
        if (qtCore || hook)
            ++mOutsideCallsUnderWay;
    }
    const OutsideCall outside(qtCore || hook ? this : nullptr);
    if (qtCore)
        scheduleQtDrain(qtCore);
    if (wake)
        mStateCond.notify_all();
    if (hook) {
        const OwnHookCall own(this);
        hook();
    }
    return {sequence, true};
}

ThreadObj::PostResult ThreadObj::post2thread(const Call& call)
{
    if (!call)
        return {0, false};
    long target = -1;
    if (call->threadContext())
        target = call->threadContext()->GetInternalId();
    else if (Thread* self = currentThread())
        target = self->GetInternalId();
    return postToInternalId(target, call);
}

ThreadObj::PostResult ThreadObj::postToInternalId(long internalId, const Call& call)
{
    smart_ptr::HoldAlive pin;
    ThreadObj* thread = pinQueueThread(registry().byInternalId, internalId, pin);
    return thread ? thread->post(call) : PostResult{0, false};
}

bool ThreadObj::postToSystemThread(pthread_t systemId, const Call& call)
{
    smart_ptr::HoldAlive pin;
    ThreadObj* thread = pinQueueThread(registry().bySystemId, systemId, pin);
    return thread && thread->post(call).second;
}

void ThreadObj::signalTask()
{
    QObject* qtCore = nullptr;
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        qtCore = mAdopted ? mQtCore : nullptr;
        if (qtCore)
            ++mOutsideCallsUnderWay;
    }
    if (qtCore) {
        const OutsideCall outside(this);
        scheduleQtDrain(qtCore);
    }
    {
        std::lock_guard<QueueLock> guard(mStateLock);
    }
    mStateCond.notify_all();
}

void ThreadObj::installPostEvent(const boost::function<void()>& hook)
{
    std::lock_guard<QueueLock> guard(mStateLock);
    mPostEvent = hook;
}

// A post of another thread may have taken the old object and be scheduling its drain: the
// rebinding returns only once that has returned, so that the old object may go at once.
void ThreadObj::assignQtCore(QObject* qtCore)
{
    std::unique_lock<QueueLock> lock(mStateLock);
    mQtCore = qtCore;
    awaitOutsideCalls(lock);
}

void ThreadObj::KeepAlive(smart_ptr::Obj* object)
{
    smart_ptr::HoldAlive pin(object);
    post(delegate::makeFunctorBox(boost::function<void()>(boost::bind(&KeepAlivePtr, pin))));
}

ThreadObj* ThreadObj::currentThreadObj()
{
    Thread* thread = currentThread();
    return thread && thread->GetKind() == 1 ? static_cast<ThreadObj*>(thread) : nullptr;
}

ThreadObj* ThreadObj::getThreadObjByInternalId(long internalId)
{
    Thread* thread = getThreadByInternalId(internalId);
    return thread && thread->GetKind() == 1 ? static_cast<ThreadObj*>(thread) : nullptr;
}

EVENT ThreadObj::Wait(unsigned int ms)
{
    return WaitExImpl(ms, false, nullptr);
}

EVENT ThreadObj::WaitEx(unsigned int ms)
{
    return WaitExImpl(ms, true, nullptr);
}

EVENT ThreadObj::WaitForObject(SmartPtr<CountableEvent>& event, unsigned int ms)
{
    return WaitExImpl(ms, false, event.get());
}

EVENT ThreadObj::WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned int ms)
{
    return WaitExImpl(ms, true, event.get());
}

namespace {

// Connects the waiting thread to the event for the length of one wait, also when a queued
// call throws out of it.
class EventConnection {
public:
    EventConnection(CountableEvent* event, ThreadObj* waiter) : mEvent(event), mWaiter(waiter)
    {
        if (mEvent)
            mEvent->connect(mWaiter);
    }
    ~EventConnection()
    {
        if (mEvent)
            mEvent->disconnect(mWaiter);
    }
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;

private:
    CountableEvent* mEvent;
    ThreadObj* mWaiter;
};

bool signalled(const CountableEvent* event)
{
    return event && event->getCount() <= 0;
}

} // namespace

namespace {

// A poll runs at least one queued call, then more until the millisecond clock moves on from
// its reading after that first call. It reads the clock after every kStride-th call only,
// and never when the queue is empty.
class PollBudget {
public:
    // Asked after a call ran with more calls queued: whether the poll has had its time.
    bool spent()
    {
        if (mRuns++ % kStride != 0)
            return false;
        if (mRuns == 1) {
            mStartMs = time::time_ms();
            return false;
        }
        return mStartMs < time::time_ms();
    }

private:
    static constexpr unsigned kStride = 64;
    unsigned mRuns = 0;
    uint64_t mStartMs = 0;
};

} // namespace

EVENT ThreadObj::WaitExImpl(unsigned int ms, bool alertable, CountableEvent* event)
{
    const bool poll = ms == 0;
    if (poll && alertable && !event)
        return pollQueue();
    const bool timed = ms != kInfinite;
    PollBudget pollBudget;
    // A poll (ms 0) is over as soon as the queue is empty: it needs no condition deadline.
    const uint64_t msDeadline = timed && !poll ? time::time_ms() + ms : 0;
    const auto conditionDeadline = timed && !poll
                                       ? std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)
                                       : std::chrono::steady_clock::time_point();
    EventConnection connection(event, this);

    std::unique_lock<QueueLock> lock(mStateLock);
    bool timedOut = false;
    bool eventDone = false;
    for (;;) {
        if ((mFinish && !timed) || eventDone)
            break;
        bool callsQueued = false;
        bool lookedAhead = false;
        for (;;) {
            callsQueued = !mFuncQueue.empty();
            if (callsQueued || (timed && timedOut) || signalled(event) || (!timed && mFinish))
                break;
            if (poll) {
                timedOut = true;
                continue;
            }
            if (!lookedAhead) {
                lookedAhead = true;
                lookForWorkBeforeSleeping(lock, event);
                continue;
            }
            SleepingWaiter sleeping(mQueueWaiters);
            if (!timed)
                mStateCond.wait(lock);
            else if (std::chrono::steady_clock::now() >= conditionDeadline ||
                     mStateCond.wait_until(lock, conditionDeadline) == std::cv_status::timeout)
                timedOut = true;
            mWakePending = false;
        }
        if (callsQueued) {
            if (!alertable)
                break;
            execFirst_locked(lock);
        }
        if (signalled(event))
            eventDone = true;
        if (poll && callsQueued && !mFuncQueue.empty())
            timedOut = pollBudget.spent();
        else if (timed && !poll && !timedOut && msDeadline < time::time_ms())
            timedOut = true;
        if (timedOut)
            break;
    }
    const bool finish = leaveWait(lock);
    if (eventDone)
        return static_cast<EVENT>(event->getCode());
    if (finish)
        return kWaitFinish;
    return timedOut ? kWaitTimedOut : kWaitCallsQueued;
}

// Calls often come in quick succession (a poster sends several in a row, an answer comes back
// within microseconds): a wait that finds nothing to do watches the queue a moment before it
// sleeps, which spares this thread a sleep and the poster a wake-up. The moment adapts to what
// watching brought: it doubles after a watch that found work and halves after one that did
// not, so a thread whose calls come far apart (answers from another process) soon watches only
// briefly and spends little CPU time each time it falls idle.
void ThreadObj::lookForWorkBeforeSleeping(std::unique_lock<QueueLock>& lock, const CountableEvent* event)
{
    const int looks = mLooksBeforeSleeping;
    lock.unlock();
    bool found = false;
    for (int look = 0; look < looks && !found; ++look) {
        found = !mFuncQueue.empty() || signalled(event) || mFinish.load(std::memory_order_relaxed);
        if (!found)
            cpuRelax();
    }
    lock.lock();
    mLooksBeforeSleeping = found ? std::min(kMostLooks, looks * 2) : std::max(kFewestLooks, looks / 2);
}

// The alertable poll without event, the most frequent wait: a queue driven by the Qt event
// loop or by a caller's own loop polls after every post.
EVENT ThreadObj::pollQueue()
{
    std::unique_lock<QueueLock> lock(mStateLock);
    PollBudget budget;
    while (!mFuncQueue.empty()) {
        runFirstAndUnlock(lock);
        // The queue the call left empty stays so until a post, which may as well have come
        // after the poll: then the poll is over without taking the lock again.
        if (mFuncQueue.empty())
            return mFinish ? kWaitFinish : kWaitTimedOut;
        lock.lock();
        if (!mFuncQueue.empty() && budget.spent())
            break;
    }
    return leaveWait(lock) ? kWaitFinish : kWaitTimedOut;
}

bool ThreadObj::leaveWait(std::unique_lock<QueueLock>& lock)
{
    // A finishing thread runs every call that is queued when it leaves its wait.
    while (mFinish && !mFuncQueue.empty())
        execFirst_locked(lock);
    const bool finish = mFinish;
    // Posts made while a wake-up was pending woke nobody else: another waiter still asleep
    // takes over the calls this wait leaves queued.
    const bool handOver = mQueueWaiters > 0 && !mFuncQueue.empty();
    lock.unlock();
    if (handOver)
        mStateCond.notify_all();
    return finish;
}

void ThreadObj::execFirst_locked(std::unique_lock<QueueLock>& lock)
{
    // Retakes the lock after the call is gone, also when it throws, so the thread stays
    // consistent for the caller of the wait.
    struct Relock {
        std::unique_lock<QueueLock>& lock;
        ~Relock() { lock.lock(); }
    } relock{lock};
    runFirstAndUnlock(lock);
}

void ThreadObj::runFirstAndUnlock(std::unique_lock<QueueLock>& lock)
{
    ++mExecutedCommands;
    QueuedCall call(mFuncQueue.takeFront());
    lock.unlock();
    call.run();
}

void ThreadObj::runPendingWork()
{
    std::unique_lock<QueueLock> lock(mStateLock);
    while (!mFuncQueue.empty())
        execFirst_locked(lock);
}

EVENT ThreadObj::Sleep(unsigned int ms)
{
    if (ms != kInfinite) {
        boost::this_thread::sleep_for(boost::chrono::milliseconds(ms));
        return receivedFinish() ? kWaitFinish : kWaitTimedOut;
    }
    std::unique_lock<QueueLock> lock(mStateLock);
    mStateCond.wait(lock, [this] { return mFinish.load(); });
    return kWaitFinish;
}

ThreadObj::Call ThreadObj::popNextFunc()
{
    std::lock_guard<QueueLock> guard(mStateLock);
    if (mFuncQueue.empty())
        return Call();
    QueuedCall call(mFuncQueue.takeFront());
    --mNextSequence; // taken without running: the next call gets its number
    return std::move(call).takeBoxed();
}

void ThreadObj::exec(const Call& call)
{
    if (!call)
        return;
    {
        std::lock_guard<QueueLock> guard(mStateLock);
        ++mExecutedCommands;
        ++mNextSequence;
    }
    call->deliver();
    call->tryDecrementConfirmation();
}

// ---------------------------------------------------------------------------------------
// Free functions

EVENT Sleep(unsigned int ms)
{
    if (ThreadObj* self = ThreadObj::currentThreadObj())
        return self->Sleep(ms);
    boost::this_thread::sleep_for(boost::chrono::milliseconds(ms));
    return kWaitTimedOut;
}

EVENT SleepEx(unsigned int ms)
{
    if (ThreadObj* self = ThreadObj::currentThreadObj())
        return self->WaitExImpl(ms, true, nullptr);
    boost::this_thread::sleep_for(boost::chrono::milliseconds(ms));
    return kWaitTimedOut;
}

namespace {

EVENT waitForEvent(SmartPtr<CountableEvent>& event, unsigned int ms, bool alertable)
{
    if (ThreadObj* self = ThreadObj::currentThreadObj())
        return self->WaitExImpl(ms, alertable, event.get());
    // A thread without call queue waits as a temporary, unregistered thread object that
    // nothing can post to; only the event or the time-out ends the wait.
    ThreadObj temporary("waitForObject", false, false);
    temporary.AssignCurrentForeignThread();
    const EVENT result = temporary.WaitExImpl(ms, alertable, event.get());
    temporary.EndForAssignedThread();
    return result;
}

} // namespace

EVENT WaitForObject(SmartPtr<CountableEvent>& event, unsigned int ms)
{
    return waitForEvent(event, ms, false);
}

EVENT WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned int ms)
{
    return waitForEvent(event, ms, true);
}

void KeepAlivePtr(const smart_ptr::HoldAlive&) {}

} // namespace hx::threading
