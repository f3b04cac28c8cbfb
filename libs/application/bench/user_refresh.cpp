// One refresh tick of a user's owner over the system's OS queries (the work each user does
// every second): target well below 1 ms.
#include "domainmodel/user/LoggedOnUser.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/ServiceRepository.h"

#include <benchmark/benchmark.h>

namespace {

void BM_UserRefreshTick(benchmark::State& state)
{
    service::ServiceRepository services;
    services.registerType(service::OS_AbstractionService::cTypeName,
                          SmartPtr<service::Service>(new service::OS_AbstractionServiceImpl));
    SmartPtr<application::dm::LoggedOnUser> user(new application::dm::LoggedOnUser);
    user->bind(&services, nullptr, "LoggedOnUser~1");
    user->onTimer(); // the steady state: nothing changes from tick to tick
    for (auto _ : state)
        user->onTimer();
    benchmark::DoNotOptimize(user->storedLifeSign());
}
BENCHMARK(BM_UserRefreshTick);

} // namespace
