// One membership check of the local computer's support-case watcher with 1, 10 and 100 cases on
// the computer's list, against the key-value store of the JSON-RPC test server. The logged-on
// user is a customer in every listed case (his first join is what lists a case) and the first
// case is the own one, so every check weighs all cases as candidates. Counters: the store calls
// per check (goal: one list request at most, whatever the count; cached cases need none) and the
// process CPU per check, beside one cached lookup per listed case in the same run (goal: a check
// costs at most three times those lookups). Both wait for their answers by the same queue turns;
// BM_QueueTurnsAlone is that wait on its own, to be taken off both figures.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "support/JsonRpcTestServer.h"
#include "support/LocalComputerDouble.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"
#include "time/TestClock.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>

namespace {

using namespace application::dm;

class ListedCases {
public:
    explicit ListedCases(int64_t count)
    {
        if (!server.ready()) {
            failure = "the JSON-RPC test server did not start";
            return;
        }
        client.start(test_support::registerUserServices);
        if (!client.working()) {
            failure = "the key-value client did not connect";
            return;
        }
        failure = setUp(count);
        // The watcher's own timer and the connection's keep-alive stand still while measuring,
        // so every check is one the benchmark makes.
        hx::time::test_clock::freeze(true);
    }
    ~ListedCases()
    {
        hx::time::test_clock::freeze(false);
        client.run([&] {
            if (watcher)
                watcher->onShutdownBegin();
            watcher.reset();
            local.reset();
            cases.clear();
        });
    }
    size_t storeCalls() const { return server.logged("received").size(); }
    // Lets the posted answers run: each turn is queued behind the calls posted before it.
    void settle()
    {
        for (int turn = 0; turn < cTurns; ++turn)
            client.run([] {});
    }

    static constexpr int cTurns = 4;
    std::string failure;
    test_support::JsonRpcTestServer server{{"--component", "kvs"}};
    test_support::ObjectClient client{server.port};
    std::deque<Identity> cases;
    SmartPtr<test_support::LocalComputerDouble> local;
    SmartPtr<LocalComputerInquiryImpl> watcher;

private:
    // The first case, with the chats a live read model follows, becomes the own case before
    // the others are joined; an equal case never displaces it.
    std::string setUp(int64_t count)
    {
        client.run([&] {
            addDefaultClientDM_Objects(client.objects);
            client.objects->distributedRepository()->creator().registerType<test_support::TestLoggedOnUser>();
            client.objects->distributedRepository()->creator().registerType<test_support::TestConsoleUser>();
        });
        const SmartPtr<Computer> record = made<Computer>(Identity("Computer~bench"));
        if (!record)
            return "no computer record";
        client.run([&] {
            local = new test_support::LocalComputerDouble;
            local->bind(client.services.repository, client.objects, "LocalComputer");
            local->record = record;
            local->loggedOnUser = newUser<test_support::TestLoggedOnUser>();
            local->consoleUser = newUser<test_support::TestConsoleUser>();
        });
        for (int64_t number = 0; number < count; ++number) {
            const Identity identity("Inquiry~bench" + std::to_string(number));
            const SmartPtr<Inquiry> inquiry = made<Inquiry>(identity);
            if (!inquiry)
                return "no support case";
            if (number == 0 && !giveChats(inquiry))
                return "no chats";
            if (!joined(inquiry))
                return "the logged-on user did not join " + identity;
            cases.push_back(identity);
            if (number == 0 && !watching(identity))
                return "the first case did not become the own case";
        }
        if (count == 0 && !watching(Identity()))
            return "no watcher";
        settle();
        return std::string();
    }
    template <class T> SmartPtr<T> newUser()
    {
        auto& users = *client.objects->distributedRepository();
        const SmartPtr<T> user = ::dynamic_pointer_cast<T>(users.resolve(T::type()));
        user->set(ComputerIdentity("Computer~bench"));
        users.onCreationDone(SmartPtr<DomainObject>(user.get()));
        return user;
    }
    template <class T> SmartPtr<T> made(const Identity& identity)
    {
        auto answer = client.answer();
        client.run([&] {
            client.repository().create(identity.type(), identity.name(), "", client.onSuccess(answer),
                                       client.onFailure(answer));
        });
        SmartPtr<T> record;
        if (client.answered(answer))
            client.run([&] { record = ::dynamic_pointer_cast<T>(answer->object); });
        return record;
    }
    bool giveChats(const SmartPtr<Inquiry>& inquiry)
    {
        ServerDO::Values chats;
        for (const char* key : {"AssignedChat", "AssignedHistory", "SupportNotes"}) {
            auto answer = client.answer();
            client.run([&] { client.objects->createChat(client.onSuccess(answer), client.onFailure(answer)); });
            if (!client.answered(answer))
                return false;
            client.run([&] { chats[key] = answer->object ? answer->object->getIdentity() : std::string(); });
            if (chats[key].empty())
                return false;
        }
        client.run([&] { inquiry->setPersistantValues(chats); });
        return true;
    }
    // The join lists the case on the computer's list.
    bool joined(const SmartPtr<Inquiry>& inquiry)
    {
        auto done = std::make_shared<bool>(false);
        client.run([&] { inquiry->attendVeryFirstTime(local->loggedOnUser, [done] { *done = true; }, {}); });
        return client.eventually([done] { return *done; });
    }
    bool watching(const Identity& own)
    {
        client.run([&] {
            watcher = SmartPtr<LocalComputerInquiryImpl>(dynamic_cast<LocalComputerInquiryImpl*>(
                client.objects->createLocalSingleton<LocalComputerInquiry>(SmartPtr<LocalComputer>(local)).get()));
        });
        return client.eventually([&] {
            const auto current = watcher ? watcher->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
            return own.empty() ? bool(watcher) : current && current->identity() == own;
        });
    }
};

void BM_MembershipCheckTick(benchmark::State& state)
{
    ListedCases fixture(state.range(0));
    if (!fixture.failure.empty()) {
        state.SkipWithError(fixture.failure.c_str());
        return;
    }
    // With the clock frozen nothing else calls the store, so the calls are counted once around
    // the whole loop (reading the server's log inside it would weigh more than a check).
    const size_t before = fixture.storeCalls();
    for (auto _ : state) {
        fixture.client.run([&] { fixture.watcher->onTimer(); });
        fixture.settle();
    }
    const size_t calls = fixture.storeCalls() - before;
    std::string own;
    fixture.client.run([&] { own = fixture.watcher->currentInquiry()->identity(); });
    if (own != fixture.cases.front())
        state.SkipWithError(("the own case moved to " + own).c_str());
    state.counters["kvs_calls_per_tick"] = benchmark::Counter(double(calls) / double(state.iterations()));
    state.counters["goal_calls_per_tick"] = benchmark::Counter(1);
}
BENCHMARK(BM_MembershipCheckTick)->Arg(1)->Arg(10)->Arg(100)->Iterations(200)->MeasureProcessCPUTime()->UseRealTime();

// The yardstick: each listed case looked up on its own in the repository's cache.
void BM_CachedLookupPerListedCase(benchmark::State& state)
{
    ListedCases fixture(state.range(0));
    if (!fixture.failure.empty()) {
        state.SkipWithError(fixture.failure.c_str());
        return;
    }
    for (auto _ : state) {
        fixture.client.run([&] {
            for (const Identity& identity : fixture.cases)
                fixture.client.objects->findOnServer(identity, [](const SmartPtr<DomainObject>&) {}, {});
        });
        fixture.settle();
    }
}
BENCHMARK(BM_CachedLookupPerListedCase)->Arg(1)->Arg(10)->Arg(100)->Iterations(200)->MeasureProcessCPUTime()->UseRealTime();

void BM_QueueTurnsAlone(benchmark::State& state)
{
    ListedCases fixture(0);
    if (!fixture.failure.empty()) {
        state.SkipWithError(fixture.failure.c_str());
        return;
    }
    for (auto _ : state)
        fixture.settle();
}
BENCHMARK(BM_QueueTurnsAlone)->Iterations(200)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
