// One membership check of the local computer's support-case watcher with 1, 10 and 100 cases on
// the computer's list, against the key-value store of the JSON-RPC test server: the store calls
// per check (goal: one list request at most, whatever the count; cached cases need none) and the
// process CPU per check, beside one cached lookup per listed case in the same run (goal: a check
// costs at most three times those lookups).
#include "domainmodel/Inquiry.h"
#include "domainmodel/LocalComputerInquiryImpl.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "service/DomainModelBuilder.h"
#include "support/JsonRpcTestServer.h"
#include "support/LocalComputerDouble.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace application::dm;

// A computer whose list names `count` cases on the store, and its watcher.
class ListedCases {
public:
    explicit ListedCases(int64_t count)
    {
        client.start(test_support::registerUserServices);
        client.run([&] { addDefaultClientDM_Objects(client.objects); });
        for (int64_t number = 0; number < count; ++number)
            cases.push_back(Identity("Inquiry~bench" + std::to_string(number)));
        SmartPtr<Computer> record = made<Computer>(Identity("Computer~bench"));
        for (const Identity& identity : cases)
            made<Inquiry>(identity);
        client.run([&] {
            local = new test_support::LocalComputerDouble;
            local->bind(client.services.repository, client.objects, "LocalComputer");
            local->record = record;
            watcher = client.objects->createLocalSingleton<LocalComputerInquiryImpl>(SmartPtr<LocalComputer>(local));
        });
        const auto list = listOf(record);
        client.run([&] {
            ServerDO::Values values;
            for (const Identity& identity : cases)
                values[identity] = identity;
            list->setPersistantValues(values);
        });
        client.eventually([&] {
            size_t listed = 0;
            client.run([&] { listed = list->inquiryTreatments().size(); });
            return listed == cases.size();
        });
        settle();
    }
    ~ListedCases()
    {
        client.run([&] {
            watcher->onShutdownBegin();
            watcher.reset();
            local.reset();
        });
    }
    size_t storeCalls() const { return server.logged("received").size(); }
    // Lets the posted answers run, each turn queued behind the earlier ones.
    void settle()
    {
        for (int turn = 0; turn < 6; ++turn)
            client.run([] {});
    }

    test_support::JsonRpcTestServer server{{"--component", "kvs"}};
    test_support::ObjectClient client{server.port};
    std::deque<Identity> cases;
    SmartPtr<test_support::LocalComputerDouble> local;
    SmartPtr<LocalComputerInquiryImpl> watcher;

private:
    template <class T> SmartPtr<T> made(const Identity& identity)
    {
        auto answer = client.answer();
        client.run([&] {
            client.repository().create(identity.type(), identity.name(), "", client.onSuccess(answer),
                                       client.onFailure(answer));
        });
        client.answered(answer);
        SmartPtr<T> record;
        client.run([&] { record = ::dynamic_pointer_cast<T>(answer->object); });
        return record;
    }
    SmartPtr<ComputerInquiries> listOf(const SmartPtr<Computer>& record)
    {
        auto answer = client.answer();
        client.run([&] {
            client.objects->findComputerInquiriesByComputer(record, client.onSuccess(answer), client.onFailure(answer));
        });
        client.answered(answer);
        SmartPtr<ComputerInquiries> list;
        client.run([&] { list = ::dynamic_pointer_cast<ComputerInquiries>(answer->object); });
        return list;
    }
};

void BM_MembershipCheckTick(benchmark::State& state)
{
    ListedCases fixture(state.range(0));
    size_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t before = fixture.storeCalls();
        state.ResumeTiming();
        fixture.client.run([&] { fixture.watcher->onTimer(); });
        fixture.settle();
        state.PauseTiming();
        calls += fixture.storeCalls() - before;
        state.ResumeTiming();
    }
    state.counters["kvs_calls_per_tick"] = benchmark::Counter(double(calls) / double(state.iterations()));
    state.counters["goal_calls_per_tick"] = benchmark::Counter(1);
}
BENCHMARK(BM_MembershipCheckTick)->Arg(1)->Arg(10)->Arg(100)->Iterations(50)->MeasureProcessCPUTime()->UseRealTime();

// The yardstick: each listed case looked up on its own in the repository's cache.
void BM_CachedLookupPerListedCase(benchmark::State& state)
{
    ListedCases fixture(state.range(0));
    for (auto _ : state) {
        fixture.client.run([&] {
            for (const Identity& identity : fixture.cases)
                fixture.client.objects->findOnServer(identity, [](const SmartPtr<DomainObject>&) {}, {});
        });
        fixture.settle();
    }
}
BENCHMARK(BM_CachedLookupPerListedCase)->Arg(1)->Arg(10)->Arg(100)->Iterations(50)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
