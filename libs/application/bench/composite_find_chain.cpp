// One step of a composite find: a three-step chain over a sub-repository that answers at once
// (each step linked to the next through its receiver's signal), per step, beside one callback
// posted to the calling thread's queue and run from there.
#include "delegate/QueuedCalls.h"
#include "service/ChainStep.h"
#include "support/Worker.h"
#include "threading/Posting.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

using application::dm::DomainObject;
using Found = boost::function<void(const SmartPtr<DomainObject>&)>;
using Failure = boost::function<void(hx::ErrorID)>;

class Record : public application::dm::DomainObjectTraits<3> {};

// Answers every find at once with its one record, then continues the chain.
class Chain : public hx::delegate::CallBack {
public:
    void find(const Found& success) { success(mRecord); }
    void start(const Found& success, const Failure& failure)
    {
        find(application::service::chainStep(this, &Chain::second, success, failure));
    }
    void second(const SmartPtr<Record>&, const Found& success, const Failure& failure)
    {
        find(application::service::chainStep(this, &Chain::third, success, failure));
    }
    void third(const SmartPtr<Record>&, const Found& success, const Failure&) { find(success); }

private:
    SmartPtr<DomainObject> mRecord{new Record};
};

void BM_ThreeStepChainPerStep(benchmark::State& state)
{
    Chain chain;
    int64_t answers = 0;
    const Found done = [&answers](const SmartPtr<DomainObject>&) { ++answers; };
    for (auto _ : state)
        chain.start(done, Failure());
    state.SetItemsProcessed(state.iterations() * 3);
    if (answers != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a chain did not answer");
    chain.disconnect_all();
}
BENCHMARK(BM_ThreeStepChainPerStep);

// A batch of callbacks posted to the worker's own queue, each run on a later turn.
void BM_PostedCallback(benchmark::State& state)
{
    constexpr int cBatch = 1000;
    test_support::Worker worker("posting");
    std::atomic<int64_t> ran{0};
    for (auto _ : state) {
        worker.run([&ran] {
            for (int i = 0; i < cBatch; ++i)
                hx::threading::post2current(hx::delegate::makeFunctorBox([&ran] { ++ran; }));
        });
        worker.run([] {}); // queued behind the batch
    }
    state.SetItemsProcessed(state.iterations() * cBatch);
}
BENCHMARK(BM_PostedCallback);

} // namespace
