#pragma once
// CPU time used so far, user and system together, for benchmarks that set the work of every
// thread of the process beside that of the thread that waits for it.

#include <sys/resource.h>

namespace test_support {

inline double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Every thread of the process.
inline double processCpuSeconds() { return cpuSeconds(RUSAGE_SELF); }
// The calling thread alone.
inline double threadCpuSeconds() { return cpuSeconds(RUSAGE_THREAD); }

} // namespace test_support
