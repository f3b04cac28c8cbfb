#pragma once
// The main of a benchmark program that also plays a second process: started again with the
// variable set (test_support::spawnThisProgram), it plays that part with the variable's value;
// else it runs the benchmarks. Included by such a benchmark only: the benchmark library's
// header sets up its streams in every program that includes it.

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bench_support {

inline int benchmarkMain(int argc, char** argv, const char* variable, int (*play)(const char* value))
{
    if (const char* value = std::getenv(variable))
        return play(value);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_support
