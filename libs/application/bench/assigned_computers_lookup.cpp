// Look-ups among 10 000 assigned computers: the record decodes every entry on each call (as it
// must, entries are not cached), beside a cache that decodes the record once into a map by
// identity, to show what a cache would buy. The last entry and a missing one are asked.
#include "domainmodel/company/AssignedComputers.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

using application::dm::AssignedComputer;
using application::dm::AssignedComputers;
using application::dm::ComputerIdentity;
using application::dm::ServerDO;

// The look-up for the last entry depends on this count: cLast names "pc9999", the entry numbered
// cComputers - 1. With 5000 here it would be missing, and both questions would measure a miss.
constexpr int cComputers = 10000;

SmartPtr<AssignedComputers> tenThousand()
{
    SmartPtr<AssignedComputers> computers(new AssignedComputers);
    computers->bind(nullptr, nullptr, "AssignedComputers~F1");
    ServerDO::Values values;
    for (int number = 0; number < cComputers; ++number) {
        AssignedComputer entry;
        entry.computerIdentity = ComputerIdentity("pc" + std::to_string(number));
        // The remainder spreads the entries over 50 sites of 200 computers each: pc0, pc50 and
        // pc100 all lie in site0.
        entry.hierarchy = AssignedComputer::Hierarchy({"site" + std::to_string(number % 50), "room"});
        entry.creationTime = application::dm::DateTime(1700000000 + number, 0);
        values[ServerDO::createKey("AssignedComputer", entry.computerIdentity)] = ServerDO::valueText(entry);
    }
    computers->combine(values, "1.0");
    return computers;
}

// Decodes the record once; answers by identity text.
class DecodedOnce {
public:
    explicit DecodedOnce(const AssignedComputers& computers)
    {
        // On a repeated identity emplace keeps the entry met first and drops the later one.
        for (const SmartPtr<AssignedComputer>& entry : computers.assignedComputers())
            mByIdentity.emplace(entry->computerIdentity, entry);
    }
    SmartPtr<AssignedComputer> find(const ComputerIdentity& identity) const
    {
        // A binary search over the identity texts, about 14 steps for 10,000 entries; a missing
        // identity gives an empty pointer.
        auto found = mByIdentity.find(identity);
        return found == mByIdentity.end() ? SmartPtr<AssignedComputer>() : found->second;
    }

private:
    std::map<std::string, SmartPtr<AssignedComputer>> mByIdentity;
};

const ComputerIdentity cLast("pc9999"), cMissing("pc-none");

// One iteration holds a hit and a miss, so the reported time is that of two look-ups, as in
// BM_DecodeOnceCacheFind.
void BM_FindByComputerIdentity(benchmark::State& state)
{
    // Filled ahead of the loop, so that encoding the entries is not timed.
    const SmartPtr<AssignedComputers> computers = tenThousand();
    for (auto _ : state) {
        benchmark::DoNotOptimize(computers->findByComputerIdentity(cLast));
        benchmark::DoNotOptimize(computers->has(cMissing));
    }
}
BENCHMARK(BM_FindByComputerIdentity)->Unit(benchmark::kMillisecond);

void BM_AllAssignedComputers(benchmark::State& state)
{
    const SmartPtr<AssignedComputers> computers = tenThousand();
    for (auto _ : state)
        benchmark::DoNotOptimize(computers->assignedComputers());
}
BENCHMARK(BM_AllAssignedComputers)->Unit(benchmark::kMillisecond);

void BM_DecodeOnceCacheBuild(benchmark::State& state)
{
    const SmartPtr<AssignedComputers> computers = tenThousand();
    // The cache dies at the end of each iteration, so the time covers freeing the map as well as
    // decoding and filling it.
    for (auto _ : state)
        DecodedOnce cache(*computers);
}
BENCHMARK(BM_DecodeOnceCacheBuild)->Unit(benchmark::kMillisecond);

void BM_DecodeOnceCacheFind(benchmark::State& state)
{
    const SmartPtr<AssignedComputers> computers = tenThousand();
    const DecodedOnce cache(*computers);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.find(cLast));
        benchmark::DoNotOptimize(cache.find(cMissing));
    }
}
// Without a unit the library reports nanoseconds, the other benchmarks here milliseconds: 1 ms
// there is 1,000,000 here.
BENCHMARK(BM_DecodeOnceCacheFind);

} // namespace
