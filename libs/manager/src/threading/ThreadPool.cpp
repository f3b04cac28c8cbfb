#include "threading/ThreadPool.h"

#include <cstdio>

namespace hx::threading {

// ---------------------------------------------------------------------------------------
// ThreadPoolBase

ThreadPoolBase::ThreadPoolBase(uint32_t maximum, const char* name) : mMaximum(maximum), mName(name) {}

ThreadPoolBase::~ThreadPoolBase()
{
    // The workers are joined outside the pool lock: a running call may still post to the pool.
    std::vector<SmartPtr<ThreadPoolHelper>> workers;
    {
        LockableGuard guard(this);
        mStopping = true;
        workers.swap(mWorkers);
    }
    for (auto& worker : workers) {
        worker->FinishThread();
        worker.reset();
    }
    Queue unrun;
    {
        LockableGuard guard(&mQueueLock);
        unrun.swap(mQueue);
    }
    for (const Call& call : unrun)
        call->tryDecrementConfirmation();
}

void ThreadPoolBase::post(const Call& call, bool enqueue)
{
    if (enqueue) {
        if (!call)
            return;
        ThreadPoolHelper::delayedPost(call, &mQueue, &mQueueLock);
    }
    LockableGuard guard(this);
    while (!mStopping) {
        for (const auto& worker : mWorkers)
            if (worker->wake())
                return;
        if (mWorkers.size() >= mMaximum)
            return; // the call waits for the first worker that finishes its current one
        if (AddThreads(1) == 0)
            return; // no thread can be made now: the call waits for a worker or the next post
    }
}

int ThreadPoolBase::AddThreads(int n)
{
    int added = 0;
    for (int i = 0; i < n; ++i) {
        // Numbered across the pool, so every worker has a name of its own.
        char name[128] = {};
        std::snprintf(name, sizeof name - 1, "%s_%u", mName, static_cast<unsigned>(mWorkers.size()));
        SmartPtr<ThreadPoolHelper> worker(new ThreadPoolHelper(&mQueue, &mQueueLock, name));
        // A worker whose thread could not be made (a process limit) would look idle for ever
        // and hold a place among the maximum: it is not kept.
        if (worker->GetState() == Thread::Finished)
            break;
        mWorkers.push_back(worker);
        ++added;
    }
    return added;
}

std::pair<unsigned, unsigned> ThreadPoolBase::NumberThreads()
{
    LockableGuard guard(this);
    unsigned idle = 0;
    for (const auto& worker : mWorkers)
        idle += worker->isIdle() ? 1 : 0;
    return {static_cast<unsigned>(mWorkers.size()) - idle, idle};
}

size_t ThreadPoolBase::getNoPendingTasks()
{
    LockableGuard guard(&mQueueLock);
    return mQueue.size();
}

// ---------------------------------------------------------------------------------------
// ThreadPoolHelper

ThreadPoolHelper::ThreadPoolHelper(ThreadPoolBase::Queue* queue, Lockable* queueLock, const std::string& name)
    : ThreadObj(name, false, true), mWake(new CountableEvent(kWakeCode)), mQueue(queue), mQueueLock(queueLock)
{
    mWake->IncrementTicks();
    Start();
}

ThreadPoolHelper::~ThreadPoolHelper() = default;

void ThreadPoolHelper::delayedPost(const ThreadPoolBase::Call& call, ThreadPoolBase::Queue* queue, Lockable* queueLock)
{
    LockableGuard guard(queueLock);
    call->tryIncrementConfirmation();
    queue->push_back(call);
}

ThreadPoolBase::Call ThreadPoolHelper::takeCall()
{
    LockableGuard guard(mQueueLock);
    if (mQueue->empty())
        return {};
    ThreadPoolBase::Call call = mQueue->front();
    mQueue->pop_front();
    return call;
}

bool ThreadPoolHelper::hasQueuedCalls() const
{
    LockableGuard guard(mQueueLock);
    return !mQueue->empty();
}

namespace {

// Gives the confirmation back when the call has run, also when it throws.
class Confirmation {
public:
    explicit Confirmation(const ThreadPoolBase::Call& call) : mCall(call) {}
    ~Confirmation() { mCall->tryDecrementConfirmation(); }
    Confirmation(const Confirmation&) = delete;
    Confirmation& operator=(const Confirmation&) = delete;

private:
    const ThreadPoolBase::Call& mCall;
};

} // namespace

int32_t ThreadPoolHelper::OnBeginThread()
{
    for (;;) {
        // Calls posted to this worker's own queue run during the wait.
        while (WaitForObjectEx(mWake, kInfinite) != static_cast<EVENT>(kWakeCode) && !receivedFinishAndEmptyQueue()) {
        }
        for (;;) {
            if (receivedFinish())
                return 0;
            const ThreadPoolBase::Call call = takeCall();
            if (!call)
                break;
            Confirmation confirmation(call);
            call->deliver();
        }
        mWake->IncrementTicks();
        // A call queued after the queue was found empty, while this worker still looked busy,
        // got no wake-up of its own: take it now rather than at the next post.
        if (hasQueuedCalls())
            mWake->DecrementTicksIf(1);
    }
}

} // namespace hx::threading
