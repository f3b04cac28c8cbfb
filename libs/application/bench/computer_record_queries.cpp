// Queries of a computer record with 1, 10, 100 and 1000 user entries: every query decodes all
// entries anew (nothing is cached between calls, so a query never answers from a stale
// listing), beside one decode of the listing per record change, which is what a cache
// refreshed by the change announcement would cost.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/TemporaryUserDescription.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using application::dm::Computer;
using application::dm::ServerDO;
using application::dm::TemporaryUserDescription;

SmartPtr<Computer> withEntries(int count)
{
    SmartPtr<Computer> computer(new Computer);
    computer->bind(nullptr, nullptr, "Computer~bench");
    ServerDO::Values values;
    for (int number = 0; number < count; ++number) {
        TemporaryUserDescription entry;
        const bool console = number % 4 == 3;
        entry.userType = console ? "ConsoleUser" : "LoggedOnUser";
        entry.userIdentity = entry.userType + "~user" + std::to_string(number);
        entry.logonName = "user" + std::to_string(number);
        entry.windowsSessionId = number % 7;
        entry.levelableState = number % 5 == 0 ? application::dm::AdminRights_Active : 0;
        entry.role = number == 0 ? melko::remoteHost : melko::host;
        entry.creationTime = application::dm::DateTime(1765792800 + number, 0);
        values[ServerDO::createKey("TemporaryUserDescription", "uuid-" + std::to_string(number))] =
            ServerDO::valueText(entry);
    }
    values[application::dm::cRemoteAccessPolicyKey] = "1";
    computer->combine(values, "1.1");
    return computer;
}

void AllUsersIdentities(benchmark::State& state)
{
    SmartPtr<Computer> computer = withEntries(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(computer->allUsersIdentities());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AllUsersIdentities)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void FindByLogonOfTheLastUser(benchmark::State& state)
{
    SmartPtr<Computer> computer = withEntries(static_cast<int>(state.range(0)));
    const std::string last = "user" + std::to_string(state.range(0) - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(computer->findIndentityByLogon(last));
}
BENCHMARK(FindByLogonOfTheLastUser)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// The effective policy: one listing to learn whether a Rareri-Doza is online, then the text.
void RemoteAccessPolicy(benchmark::State& state)
{
    SmartPtr<Computer> computer = withEntries(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(computer->getRemoteAccessPolicy());
}
BENCHMARK(RemoteAccessPolicy)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// One decode of every entry, as a cache would do once per record change.
void OneDecodePerChange(benchmark::State& state)
{
    SmartPtr<Computer> computer = withEntries(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(computer->allUserDescriptions());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OneDecodePerChange)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
