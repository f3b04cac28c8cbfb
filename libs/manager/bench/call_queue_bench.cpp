// Post-and-run throughput of a call queue, beside a plain mutex+deque queue of std::function
// (the floor of any locked queue), and the cost of copying a SmartPtr beside std::shared_ptr.
#include "delegate/QueuedCalls.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Threads.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace hx::threading;

namespace {

struct OwnQueue : ThreadObj {
    OwnQueue() : ThreadObj("bench", false, true) {}
};

void BM_CallQueuePostAndRun(benchmark::State& state)
{
    OwnQueue queue;
    queue.AssignCurrentForeignThread();
    const int batch = static_cast<int>(state.range(0));
    int64_t ran = 0;
    boost::function<void()> work = [&ran] { ++ran; };
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            queue.post(hx::delegate::makeFunctorBox(work));
        while (!queue.hasEmptyQueue())
            queue.WaitEx(0);
    }
    queue.EndForAssignedThread();
    state.SetItemsProcessed(ran);
}
BENCHMARK(BM_CallQueuePostAndRun)->Arg(1)->Arg(64);

void BM_CallQueueCrossThread(benchmark::State& state)
{
    SmartPtr<ThreadObj> worker(new ThreadObj("bench-worker", false, true));
    worker->Start();
    SmartPtr<CountableEvent> done(new CountableEvent(1));
    boost::function<void()> work = [] {};
    int64_t posted = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            worker->post(hx::delegate::makeFunctorBox(work, {}, done));
        WaitForObject(done, kInfinite);
        posted += 64;
    }
    worker->FinishThread();
    state.SetItemsProcessed(posted);
}
BENCHMARK(BM_CallQueueCrossThread)->UseRealTime();

void BM_MutexDequeReference(benchmark::State& state)
{
    std::mutex lock;
    std::deque<std::function<void()>> queue;
    const int batch = static_cast<int>(state.range(0));
    int64_t ran = 0;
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
    auto original = std::make_shared<int>(0);
    for (auto _ : state) {
        std::shared_ptr<int> copy(original);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtrCopyReference);

} // namespace
