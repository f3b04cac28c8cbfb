// The key-value traffic of one more foreign find while N local and M foreign objects exist:
// every new follower announces a change of the key-value service, on which every publisher
// writes its whole entry again (two calls each), beside the one subscription that the find
// needs. Counters: the calls sent per find and the ideal of one.
#include "support/DistributedFixture.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_KvCallsOfOneMoreForeignFind(benchmark::State& state)
{
    const int64_t locals = state.range(0);
    const int64_t foreigns = state.range(1);
    test_support::DistributedFixture fixture;
    std::vector<SmartPtr<test_support::Note>> notes;
    for (int64_t i = 0; i < locals; ++i)
        notes.push_back(fixture.createNote());
    int64_t next = 0;
    auto findOneMore = [&] {
        fixture.run([&] { fixture.repository().find("elsewhere/Note~" + std::to_string(++next), {}, {}); });
        fixture.settle();
    };
    for (int64_t i = 0; i < foreigns; ++i)
        findOneMore();
    size_t calls = 0;
    int64_t finds = 0;
    for (auto _ : state) {
        size_t before = 0;
        fixture.run([&] { before = fixture.rpc->calls.size(); });
        findOneMore();
        fixture.run([&] { calls += fixture.rpc->calls.size() - before; });
        ++finds;
    }
    state.counters["kvs_calls_per_find"] = benchmark::Counter(double(calls) / double(finds));
    state.counters["ideal_calls_per_find"] = benchmark::Counter(1);
    fixture.run([&] { notes.clear(); });
}
BENCHMARK(BM_KvCallsOfOneMoreForeignFind)
    ->Args({1, 1})
    ->Args({10, 10})
    ->Args({100, 10})
    ->Args({100, 100})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace
