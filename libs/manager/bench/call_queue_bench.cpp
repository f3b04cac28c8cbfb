// Post-and-run throughput of a call queue, on one thread and across two, beside a plain
// mutex+deque queue of std::function (the floor of any locked queue) used the same way, with
// the heap allocations per call; the cost of copying a SmartPtr beside std::shared_ptr; and
// the heap held by 10000 calls waiting in a queue.
#include "delegate/QueuedCalls.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Threads.h"

#include "../../serialization/bench/AllocationCounting.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

using namespace hx::threading;
using bench_support::gAllocations;

namespace {

void reportAllocations(benchmark::State& state, uint64_t before, int64_t calls)
{
    state.counters["allocations/call"] =
        calls > 0 ? static_cast<double>(gAllocations.load() - before) / static_cast<double>(calls) : 0;
}

// Keeps the calling thread on one core for the scope's life (by default the one it runs on):
// the figures then do not depend on where the scheduler moves threads between repetitions.
class PinnedToCore {
public:
    explicit PinnedToCore(int core = sched_getcpu())
    {
        mRestore = sched_getaffinity(0, sizeof mPrevious, &mPrevious) == 0;
        if (core < 0)
            return;
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(core, &only);
        sched_setaffinity(0, sizeof only, &only);
    }
    ~PinnedToCore()
    {
        if (mRestore)
            sched_setaffinity(0, sizeof mPrevious, &mPrevious);
    }
    PinnedToCore(const PinnedToCore&) = delete;
    PinnedToCore& operator=(const PinnedToCore&) = delete;

private:
    cpu_set_t mPrevious;
    bool mRestore = false;
};

// Two different cores the process may use, the first the one the caller runs on: the poster
// and the worker of the cross-thread figures, the same pair for the queue and the reference.
std::pair<int, int> twoCores()
{
    const int first = sched_getcpu();
    cpu_set_t allowed;
    if (first < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return {-1, -1};
    const int count = CPU_SETSIZE;
    for (int step = 1; step < count; ++step) {
        const int other = (first + step) % count;
        if (CPU_ISSET(other, &allowed))
            return {first, other};
    }
    return {first, first};
}

// The C library takes and leaves a std::mutex, and std::shared_ptr counts, without atomic
// operations while the process has never started a second thread; the product always has
// several, so every figure here is measured as it runs there, whichever benchmark happens to
// run first.
void makeProcessMultiThreaded()
{
    static const bool started = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)started;
}

struct OwnQueue : ThreadObj {
    OwnQueue() : ThreadObj("bench", false, true) {}
};

// Posts state.range(0) calls with `post`, then lets one poll run them all.
template <class Post> void postAndRun(benchmark::State& state, Post post)
{
    makeProcessMultiThreaded();
    const PinnedToCore pinned;
    OwnQueue queue;
    queue.AssignCurrentForeignThread();
    const int batch = static_cast<int>(state.range(0));
    int64_t ran = 0;
    const uint64_t allocations = gAllocations.load();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            post(queue, ran);
        queue.WaitEx(0);
    }
    reportAllocations(state, allocations, ran);
    queue.EndForAssignedThread();
    state.SetItemsProcessed(ran);
}

// A small lambda, held in the queue itself: no heap allocation per call.
void BM_CallQueuePostAndRun(benchmark::State& state)
{
    postAndRun(state, [](OwnQueue& queue, int64_t& ran) { queue.post([&ran] { ++ran; }); });
}
BENCHMARK(BM_CallQueuePostAndRun)->Arg(1)->Arg(64);

// A boxed call (delegate::makeFunctorBox), the form that carries a confirmation event.
void BM_CallQueuePostAndRunBoxed(benchmark::State& state)
{
    postAndRun(state, [](OwnQueue& queue, int64_t& ran) {
        queue.post(hx::delegate::makeFunctorBox(boost::function<void()>([&ran] { ++ran; })));
    });
}
BENCHMARK(BM_CallQueuePostAndRunBoxed)->Arg(1)->Arg(64);

// The cross-thread figures post rounds of 64 calls from one thread to a worker on another
// core, which sleeps while its queue is empty. Every call counts itself; the last of a round
// wakes the poster, which sleeps until then. Reported in real time (the round trip) and in
// CPU time of the poster.
constexpr int64_t kRound = 64;

// A call-queue thread posts to a call-queue worker; the poster waits on an event.
void BM_CallQueueCrossThread(benchmark::State& state)
{
    const std::pair<int, int> cores = twoCores();
    const PinnedToCore pinned(cores.first);
    OwnQueue poster;
    poster.AssignCurrentForeignThread();
    SmartPtr<ThreadObj> worker(new ThreadObj("bench-worker", false, true));
    worker->Start();
    worker->post([core = cores.second] {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(core, &only);
        sched_setaffinity(0, sizeof only, &only);
    });
    SmartPtr<CountableEvent> done(new CountableEvent(1));
    CountableEvent* roundDone = done.get();
    std::atomic<int64_t> ran{0};
    std::atomic<int64_t>* counter = &ran;
    int64_t posted = 0;
    const uint64_t allocations = gAllocations.load();
    for (auto _ : state) {
        done->IncrementTicks();
        for (int i = 0; i < kRound; ++i)
            worker->post([counter, roundDone] {
                if (++*counter % kRound == 0)
                    roundDone->DecrementTicks();
            });
        poster.WaitForObject(done, kInfinite);
        posted += kRound;
    }
    reportAllocations(state, allocations, posted);
    worker->FinishThread();
    poster.EndForAssignedThread();
    state.SetItemsProcessed(posted);
}
BENCHMARK(BM_CallQueueCrossThread)->UseRealTime();
BENCHMARK(BM_CallQueueCrossThread);

// The reference across two threads: a mutex+deque queue whose worker sleeps on a condition
// variable; the poster waits on a second one.
void BM_MutexDequeCrossThreadReference(benchmark::State& state)
{
    const std::pair<int, int> cores = twoCores();
    const PinnedToCore pinned(cores.first);
    std::mutex lock;
    std::condition_variable wake, finished;
    std::deque<std::function<void()>> queue;
    bool stop = false;
    std::atomic<int64_t> ran{0};
    std::thread worker([&] {
        const PinnedToCore workerPinned(cores.second);
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [&] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            std::function<void()> call = std::move(queue.front());
            queue.pop_front();
            guard.unlock();
            call();
            guard.lock();
        }
    });
    // The call holds one pointer, as the queue's calls hold two: both are kept in place,
    // with no heap allocation per call.
    struct RoundEnd {
        std::atomic<int64_t>& ran;
        std::mutex& lock;
        std::condition_variable& finished;
        void call()
        {
            if (++ran % kRound != 0)
                return;
            std::lock_guard<std::mutex> inner(lock);
            finished.notify_all();
        }
    } roundEnd{ran, lock, finished};
    RoundEnd* end = &roundEnd;
    int64_t posted = 0;
    const uint64_t allocations = gAllocations.load();
    for (auto _ : state) {
        for (int i = 0; i < kRound; ++i) {
            {
                std::lock_guard<std::mutex> guard(lock);
                queue.emplace_back([end] { end->call(); });
            }
            wake.notify_one();
        }
        posted += kRound;
        std::unique_lock<std::mutex> guard(lock);
        finished.wait(guard, [&] { return ran.load() == posted; });
    }
    reportAllocations(state, allocations, posted);
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    wake.notify_one();
    worker.join();
    state.SetItemsProcessed(posted);
}
BENCHMARK(BM_MutexDequeCrossThreadReference)->UseRealTime();
BENCHMARK(BM_MutexDequeCrossThreadReference);

// The heap held by 10000 queued calls of a thread that does not run them yet.
void BM_PendingCallsMemory(benchmark::State& state)
{
    constexpr int kPending = 10000;
    boost::function<void()> work = [] {};
    for (auto _ : state) {
        OwnQueue queue;
        queue.AssignCurrentForeignThread();
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < kPending; ++i)
            queue.post(hx::delegate::makeFunctorBox(work));
        const size_t held = mallinfo2().uordblks - before;
        state.counters["pending_calls"] = kPending;
        state.counters["heap_bytes"] = static_cast<double>(held);
        state.counters["bytes/call"] = static_cast<double>(held) / kPending;
        while (!queue.hasEmptyQueue())
            queue.WaitEx(0);
        queue.EndForAssignedThread();
    }
}
BENCHMARK(BM_PendingCallsMemory)->Iterations(3);

void BM_MutexDequeReference(benchmark::State& state)
{
    makeProcessMultiThreaded();
    const PinnedToCore pinned;
    std::mutex lock;
    std::deque<std::function<void()>> queue;
    const int batch = static_cast<int>(state.range(0));
    int64_t ran = 0;
    const uint64_t allocations = gAllocations.load();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            std::lock_guard<std::mutex> guard(lock);
            queue.emplace_back([&ran] { ++ran; });
        }
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (queue.empty())
                    break;
                call = std::move(queue.front());
                queue.pop_front();
            }
            call();
        }
    }
    reportAllocations(state, allocations, ran);
    state.SetItemsProcessed(ran);
}
BENCHMARK(BM_MutexDequeReference)->Arg(1)->Arg(64);

struct Payload : hx::smart_ptr::Obj {
    int value = 0;
};

void BM_SmartPtrCopy(benchmark::State& state)
{
    SmartPtr<Payload> original(new Payload);
    for (auto _ : state) {
        SmartPtr<Payload> copy(original);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SmartPtrCopy);

void BM_SharedPtrCopyReference(benchmark::State& state)
{
    makeProcessMultiThreaded();
    auto original = std::make_shared<int>(0);
    for (auto _ : state) {
        std::shared_ptr<int> copy(original);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtrCopyReference);

} // namespace
