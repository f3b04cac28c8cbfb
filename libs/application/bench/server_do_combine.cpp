// ServerDO::combine per server update at 10, 1000 and 10000 fields: one field of the record
// changes per update while one local change stays pending.
#include "domainmodel/ServerDO.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CombinePerUpdate(benchmark::State& state)
{
    using application::dm::ServerDO;
    ServerDO::Values server;
    for (int64_t i = 0; i < state.range(0); ++i)
        server["field" + std::to_string(i)] = std::to_string(i);
    SmartPtr<ServerDO> record(new ServerDO);
    record->combine(server, "1.0");
    record->setPersistantKey("field0", "local");
    int64_t update = 0;
    for (auto _ : state) {
        server["field" + std::to_string(update % state.range(0))] = std::to_string(update);
        record->combine(server, "1.0");
        ++update;
    }
}
BENCHMARK(BM_CombinePerUpdate)->Arg(10)->Arg(1000)->Arg(10000);

} // namespace
