// Cost of one timer tick with 10,000 armed entries: when every entry is due at every tick,
// and when each is due once a second (63 ticks), as periodic timers are. The timer is driven
// by the benchmark thread, so the numbers hold the tick's own work without its sleep.
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using hx::time::LayerTimer;

namespace {

constexpr int kArmedTimers = 10000;

void countCall(void* context, const unsigned long&)
{
    ++*static_cast<int64_t*>(context);
}

void BM_TimerTick(benchmark::State& state)
{
    LayerTimer::ReleaseSingleton();
    LayerTimer timer(LayerTimer::kDefaultTickMs, LayerTimer::TickSource::CallerTicks);
    int64_t calls = 0;
    const int periodTicks = static_cast<int>(state.range(0));
    for (int i = 0; i < kArmedTimers; ++i)
        timer.SetTimer(LayerTimer::QUEUE_MIDDLE, 0, &countCall, &calls, periodTicks, nullptr, "bench");
    timer.tick(); // merges the registrations
    for (auto _ : state)
        timer.tick();
    state.counters["calls/tick"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kArmedTimers);
}
BENCHMARK(BM_TimerTick)->Arg(1)->Arg(63);

// Registering 10,000 entries and removing them again, each batch applied by one tick.
void BM_TimerRegisterAndRemove(benchmark::State& state)
{
    LayerTimer::ReleaseSingleton();
    LayerTimer timer(LayerTimer::kDefaultTickMs, LayerTimer::TickSource::CallerTicks);
    int64_t calls = 0;
    std::vector<unsigned int> handles(kArmedTimers);
    for (auto _ : state) {
        for (unsigned int& handle : handles)
            handle = timer.SetTimer(LayerTimer::QUEUE_MIDDLE, 0, &countCall, &calls, 63, nullptr, "bench");
        timer.tick();
        for (unsigned int& handle : handles)
            timer.KillTimer(handle);
        timer.tick();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kArmedTimers);
}
BENCHMARK(BM_TimerRegisterAndRemove);

} // namespace
