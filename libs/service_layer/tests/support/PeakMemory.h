#pragma once
// The most this test process has held in memory so far, in KiB: a step that decodes or keeps
// far more than it should shows as a rise of the peak around it.

#include <sys/resource.h>

namespace test_support {

inline long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace test_support
