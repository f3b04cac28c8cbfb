// Look-ups in a list of 20 lasting user descriptions: by user identity, by key and by the
// fitting rule, each for the last element (a full walk) and for one that is not there.
#include "domainmodel/user/LastingUserDescriptions.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using application::dm::LastingUserDescription;

// Everything but the user type derives from the number, so describe(99) shares only "LoggedOnUser"
// with the elements numbered 0 to 19.
LastingUserDescription::Ptr describe(int number)
{
    LastingUserDescription::Fields fields;
    fields.userType = "LoggedOnUser";
    fields.logonPath = "host/home/user" + std::to_string(number);
    fields.computerIdentity = application::dm::Identity("Computer~c" + std::to_string(number));
    fields.userIdentity = application::dm::Identity("H/User~" + std::to_string(number));
    fields.windowsSessionId = number;
    return LastingUserDescription::create(fields);
}

application::dm::LastingUserDescriptions twenty()
{
    application::dm::LastingUserDescriptions list;
    // Ascending order puts number 19 at the back; a changed count must be carried over to the
    // look-ups of 19 below.
    for (int number = 0; number < 20; ++number)
        list.list.push_back(describe(number));
    return list;
}

void BM_FindByIdentity(benchmark::State& state)
{
    const auto list = twenty();
    // Both texts must keep the "H/User~" form used in describe: no result is checked, so a
    // mismatch would silently turn the hit into a second miss.
    const application::dm::Identity last("H/User~19"), missing("H/User~99");
    for (auto _ : state) {
        // The reported time per iteration is the sum of the hit and the miss.
        benchmark::DoNotOptimize(list.find(last));
        benchmark::DoNotOptimize(list.find(missing));
    }
}
BENCHMARK(BM_FindByIdentity);

void BM_FindSimilar(benchmark::State& state)
{
    const auto list = twenty();
    // Built by a separate describe call with the last element's field values, whereas BM_FindExact
    // takes its pointer from the list itself.
    const auto last = describe(19), missing = describe(99);
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.findSimilar(last));
        benchmark::DoNotOptimize(list.findSimilar(missing));
    }
}
BENCHMARK(BM_FindSimilar);

void BM_FindExact(benchmark::State& state)
{
    const auto list = twenty();
    const auto last = list.list.back(), missing = describe(99);
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.findExact(last));
        benchmark::DoNotOptimize(list.findExact(missing));
    }
}
BENCHMARK(BM_FindExact);

} // namespace
