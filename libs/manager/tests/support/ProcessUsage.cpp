#include "support/ProcessUsage.h"

#include "support/CpuSeconds.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace test_support {

ProcessUsage processUsage(pid_t pid)
{
    const std::string tasks = "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
    ProcessUsage usage;
    DIR* directory = ::opendir(tasks.c_str());
    if (!directory)
        return usage;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        // "<ns on a CPU> <ns waiting to run> <times run>"
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        uint64_t onCpuNs = 0, waitingNs = 0, runs = 0;
        if (schedstat >> onCpuNs >> waitingNs >> runs) {
            usage.cpuSeconds += static_cast<double>(onCpuNs) * 1e-9;
            usage.runs += runs;
        }
    }
    ::closedir(directory);
    return usage;
}

} // namespace test_support

namespace test_support {

void StretchMeter::begin()
{
    mStartUsage = mUsage();
    mStartCallerCpu = threadCpuSeconds();
    mStart = std::chrono::steady_clock::now();
}

void StretchMeter::end(int64_t calls)
{
    total.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    total.callerCpuSeconds += threadCpuSeconds() - mStartCallerCpu;
    total.usage += mUsage() - mStartUsage;
    total.calls += calls;
}

AlternatingStretches::AlternatingStretches(std::function<ProcessUsage()> measuredUsage,
                                           std::function<ProcessUsage()> referenceUsage,
                                           std::function<bool()> referenceCall, int64_t stretch)
    : measured(std::move(measuredUsage)),
      reference(std::move(referenceUsage)),
      mReferenceCall(std::move(referenceCall)),
      mStretch(stretch)
{
}

void AlternatingStretches::runReferenceStretch()
{
    measured.end(mStretch);
    reference.begin();
    int64_t done = 0;
    while (done < mStretch && mReferenceCall())
        ++done;
    reference.end(done);
    measured.begin();
}

double AlternatingStretches::timesReference() const
{
    return reference.total.perCall(reference.total.seconds) / measured.total.perCall(measured.total.seconds);
}

double AlternatingStretches::cpuTimesReference() const
{
    return measured.total.perCall(measured.total.usage.cpuSeconds) /
           reference.total.perCall(reference.total.usage.cpuSeconds);
}

} // namespace test_support
