#pragma once
// What every thread of a process has cost so far, read from /proc/<pid>/task/*/schedstat, for
// benchmarks that set a call's whole cost across threads and processes beside a reference:
// the CPU time and the number of times a thread was put on a CPU (a wake-up or a switch back).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace test_support {

struct ProcessUsage {
    double cpuSeconds = 0;
    uint64_t runs = 0;

    ProcessUsage& operator+=(const ProcessUsage& other)
    {
        cpuSeconds += other.cpuSeconds;
        runs += other.runs;
        return *this;
    }
    ProcessUsage operator-(const ProcessUsage& earlier) const
    {
        return {cpuSeconds - earlier.cpuSeconds, runs - earlier.runs};
    }
};

// Of the process with that id; 0 for the calling process. Empty when it is gone.
ProcessUsage processUsage(pid_t pid);

// Sums the time and cost of stretches of calls, each between begin and end on the calling
// thread: the usage of the processes that `usage` reads, and the calling thread's CPU.
class StretchMeter {
public:
    struct Total {
        double seconds = 0;
        ProcessUsage usage;
        double callerCpuSeconds = 0;
        int64_t calls = 0;
        double perCall(double value) const { return calls > 0 ? value / static_cast<double>(calls) : 0; }
    };

    explicit StretchMeter(std::function<ProcessUsage()> usage) : mUsage(std::move(usage)) {}
    void begin();
    void end(int64_t calls);

    Total total;

private:
    std::function<ProcessUsage()> mUsage;
    ProcessUsage mStartUsage;
    double mStartCallerCpu = 0;
    std::chrono::steady_clock::time_point mStart;
};

// Calls measured in stretches that alternate with stretches of as many reference calls, run
// while the benchmark's clock is paused, so that both are compared in the same minute of the
// machine's load.
class AlternatingStretches {
public:
    AlternatingStretches(std::function<ProcessUsage()> measuredUsage, std::function<ProcessUsage()> referenceUsage,
                         std::function<bool()> referenceCall, int64_t stretch = 64);
    void begin() { measured.begin(); }
    // After every measured call, on the thread that makes them.
    template <class BenchmarkState> void afterCall(BenchmarkState& state)
    {
        if (++mCalls % mStretch != 0)
            return;
        state.PauseTiming();
        runReferenceStretch();
        state.ResumeTiming();
    }
    void end() { measured.end(mCalls % mStretch); }
    bool compared() const { return measured.total.calls > 0 && reference.total.calls > 0; }
    // The reference call's time over the measured one's.
    double timesReference() const;
    // The measured call's CPU over the reference call's.
    double cpuTimesReference() const;

    StretchMeter measured;
    StretchMeter reference;

private:
    void runReferenceStretch();

    std::function<bool()> mReferenceCall;
    const int64_t mStretch;
    int64_t mCalls = 0;
};

} // namespace test_support
