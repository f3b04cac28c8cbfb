#pragma once
// The thread pool that runs blocking work off the callers' threads: a first-in-first-out
// queue of calls and workers that are added one at a time as work arrives, up to a maximum.

#include "delegate/QueuedCalls.h"
#include "manager.h"
#include "threading/Locks.h"
#include "threading/Threads.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace hx::threading {

class ThreadPoolHelper;

// The pool; its own lock (the Lockable base) guards the workers, a second lock the queue.
// Posting takes the queue lock and then the pool lock, never both at once.
class ThreadPoolBase : public Lockable {
public:
    using Call = SmartPtr<delegate::Foo_w_ArgsBase>;
    using Queue = std::deque<Call>;

    ThreadPoolBase(uint32_t maximum, const char* name);
    // Stops the workers one after another, each after its current call; calls still queued
    // then (also those posted meanwhile) are dropped unrun and give their confirmation back.
    ~ThreadPoolBase() override;

    void post(const Call& call) { post(call, true); }
    // Without enqueue it only wakes or adds a worker.
    void post(const Call& call, bool enqueue);
    // (busy, idle) workers.
    std::pair<unsigned, unsigned> NumberThreads();
    size_t getNoPendingTasks();

protected:
    // Called with the pool lock held. The number of workers whose threads began.
    int AddThreads(int n);

private:
    std::vector<SmartPtr<ThreadPoolHelper>> mWorkers;
    const uint32_t mMaximum;
    const char* mName;
    bool mStopping = false;
    Queue mQueue;
    Lockable mQueueLock;
};

// The process-wide pool, named "ThreadPool".
class ThreadPool : public ThreadPoolBase, public ISingleton<ThreadPool> {
public:
    static constexpr uint32_t kMaximumWorkers = 16;
    explicit ThreadPool(uint32_t maximum) : ThreadPoolBase(maximum, "ThreadPool") {}
};

// One worker: waits on its wake event and then takes calls until the queue is empty.
class ThreadPoolHelper final : public ThreadObj {
public:
    static constexpr int32_t kWakeCode = 262;

    ThreadPoolHelper(ThreadPoolBase::Queue* queue, Lockable* queueLock, const std::string& name);
    ~ThreadPoolHelper() override;

    static void delayedPost(const ThreadPoolBase::Call& call, ThreadPoolBase::Queue* queue, Lockable* queueLock);
    int32_t OnBeginThread() override;

    // Wakes the worker when it waits for work; false when it is busy.
    bool wake() { return mWake->DecrementTicksIf(1); }
    bool isIdle() const { return mWake->getCount() != 0; }

private:
    ThreadPoolBase::Call takeCall();
    bool hasQueuedCalls() const;

    // Armed (count 1) while the worker waits for work.
    SmartPtr<CountableEvent> mWake;
    ThreadPoolBase::Queue* mQueue;
    Lockable* mQueueLock;
};

} // namespace hx::threading
