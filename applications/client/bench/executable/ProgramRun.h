#pragma once
// One run of a program for the start-up benchmark: started with this process's environment,
// its standard output read line by line, its threads' processor time and its memory read from
// /proc while it runs, and ended (SIGTERM, then SIGKILL) when the object goes.

#include "support/PipeLines.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench_support {

class ProgramRun {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgramRun(std::vector<std::string> argv);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return mPid > 0; }
    Clock::time_point startedAt() const { return mStartedAt; }
    // The processor time all its living threads have taken so far.
    std::chrono::nanoseconds threadsCpuTime() const;
    // Its peak resident memory so far, in bytes (0 when unknown).
    long peakResidentBytes() const;
    // Whether it printed a line equal to the text before the deadline.
    bool printedLine(const std::string& line, Clock::time_point deadline);

private:
    pid_t mPid = -1;
    int mOutput = -1;
    test_support::PipeLines mLines;
    Clock::time_point mStartedAt;
};

} // namespace bench_support
