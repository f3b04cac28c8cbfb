// The company account's terms: companyAGBs() reading 1 MB of stored terms (JSON, Base64,
// inflate, JSON) in MB/s, with the process's peak resident size after the run; and writing
// them.
#include "domainmodel/authentication/CompanyAccount.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

namespace {

std::string megabyteOfTerms()
{
    std::string html;
    for (int paragraph = 0; html.size() < (1u << 20); ++paragraph)
        html += "<p>Absatz " + std::to_string(paragraph) + ": Die Bedingungen gelten f\xC3\xBCr jede Sitzung.</p>";
    html.resize(1u << 20);
    return html;
}

double peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

void BM_ReadTerms(benchmark::State& state)
{
    const std::string html = megabyteOfTerms();
    SmartPtr<application::dm::CompanyAccount> account(new application::dm::CompanyAccount);
    account->companyAGBs(html);
    for (auto _ : state)
        benchmark::DoNotOptimize(account->companyAGBs());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
    state.counters["peak_rss_KiB"] = peakResidentKiB();
}
BENCHMARK(BM_ReadTerms)->Unit(benchmark::kMillisecond);

void BM_WriteTerms(benchmark::State& state)
{
    const std::string html = megabyteOfTerms();
    SmartPtr<application::dm::CompanyAccount> account(new application::dm::CompanyAccount);
    int round = 0;
    for (auto _ : state)
        account->companyAGBs(html + std::to_string(++round));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_WriteTerms)->Unit(benchmark::kMillisecond);

} // namespace
