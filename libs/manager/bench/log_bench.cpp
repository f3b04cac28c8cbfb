// Log records per second into a log file through the writer thread, beside a plain fprintf
// loop into a file (what a synchronous logger at best costs the caller).
#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"
#include "log/FullLog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string privateFolder()
{
    char pattern[] = "/tmp/melko_log_bench_XXXXXX";
    return mkdtemp(pattern);
}

void BM_LogRecordsToFile(benchmark::State& state)
{
    const std::string folder = privateFolder();
    setenv("MELKO_SHARED_ROOT", folder.c_str(), 1);
    hx::commandLineInterface::globalInstance("--enableLog 2 1");
    hx::InitializeManager();
    int64_t n = 0;
    for (auto _ : state)
        hx::FullLog(hx::LogError) << "benchmark record number " << n++ << std::endl;
    hx::ReleaseManager(); // the writer thread empties its queue before the file closes
    state.SetItemsProcessed(n);
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_LogRecordsToFile)->UseRealTime();

void BM_FprintfReference(benchmark::State& state)
{
    const std::string folder = privateFolder();
    std::FILE* file = std::fopen((folder + "/plain.txt").c_str(), "w");
    int64_t n = 0;
    for (auto _ : state) {
        const long number = static_cast<long>(n++);
        std::fprintf(file, "LogError:%ld: benchmark record number %ld\n", number, number);
    }
    std::fclose(file);
    state.SetItemsProcessed(n);
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_FprintfReference)->UseRealTime();

} // namespace
