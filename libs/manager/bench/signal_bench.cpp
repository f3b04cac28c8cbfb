// Cost of emitting a signal: to a slot on the emitting thread (plain function and member of a
// receiver) and to a receiver on another thread (argument copy, queued delivery, run), beside
// a plain std::function call.
#include "delegate/Signals.h"
#include "threading/Locks.h"
#include "threading/Threads.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace hx::threading;

namespace {

int64_t gSum = 0;

void addPlain(int v)
{
    gSum += v;
}

struct Receiver : hx::delegate::CallBack {
    ~Receiver() override { disconnect_all(); }
    void add(int v) { sum += v; }
    int64_t sum = 0;
};

void BM_StdFunctionCall(benchmark::State& state)
{
    std::function<void(int)> f = &addPlain;
    for (auto _ : state)
        f(1);
    benchmark::DoNotOptimize(gSum);
}
BENCHMARK(BM_StdFunctionCall);

void BM_SignalEmitPlainFunction(benchmark::State& state)
{
    hx::delegate::signal<void(int)> sig;
    sig.connect(&addPlain);
    for (auto _ : state)
        sig(1);
    benchmark::DoNotOptimize(gSum);
}
BENCHMARK(BM_SignalEmitPlainFunction);

void BM_SignalEmitMemberSameThread(benchmark::State& state)
{
    hx::delegate::signal<void(int)> sig;
    Receiver receiver;
    sig.connect(&receiver, &Receiver::add);
    for (auto _ : state)
        sig(1);
    benchmark::DoNotOptimize(receiver.sum);
}
BENCHMARK(BM_SignalEmitMemberSameThread);

void BM_SignalEmitWithoutSlots(benchmark::State& state)
{
    hx::delegate::signal<void(int)> sig;
    for (auto _ : state)
        sig(1);
}
BENCHMARK(BM_SignalEmitWithoutSlots);

// Batches of 64 emissions to a receiver on a worker thread, waited for with one event.
void BM_SignalEmitCrossThread(benchmark::State& state)
{
    SmartPtr<ThreadObj> worker(new ThreadObj("bench-receiver", false, true));
    worker->Start();
    Receiver receiver;
    hx::delegate::signal<void(int)> sig;
    sig.connect(&receiver, &Receiver::add, worker->GetThreadInfo());
    SmartPtr<CountableEvent> delivered(new CountableEvent(1));
    int64_t emitted = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            sig(1, delivered);
        WaitForObject(delivered, kInfinite);
        emitted += 64;
    }
    worker->FinishThread();
    state.SetItemsProcessed(emitted);
}
BENCHMARK(BM_SignalEmitCrossThread)->UseRealTime();

} // namespace
