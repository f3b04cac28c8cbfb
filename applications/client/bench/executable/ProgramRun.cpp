#include "ProgramRun.h"

#include "support/SpawnArguments.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace bench_support {

namespace {

// A program that ignores SIGTERM for this long is killed.
constexpr std::chrono::seconds cEndWait(20);

bool reaped(pid_t pid, ProgramRun::Clock::time_point deadline)
{
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (ProgramRun::Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

ProgramRun::ProgramRun(std::vector<std::string> argv)
{
    mStartedAt = Clock::now();
    pid_t pid = -1;
    const int output = test_support::spawnWithOutputPipe(std::move(argv), environ, "/dev/null", &pid);
    if (pid > 0) {
        mPid = pid;
        mOutput = output;
    }
}

ProgramRun::~ProgramRun()
{
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        if (!reaped(mPid, Clock::now() + cEndWait)) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    if (mOutput >= 0)
        ::close(mOutput);
}

std::chrono::nanoseconds ProgramRun::threadsCpuTime() const
{
    // The first figure of a thread's schedstat is its time on a processor in nanoseconds; a
    // thread that ends while the folder is read is left out.
    long long total = 0;
    std::error_code ignored;
    for (const auto& thread :
         std::filesystem::directory_iterator("/proc/" + std::to_string(mPid) + "/task", ignored)) {
        long long onCpu = 0;
        if (std::ifstream(thread.path() / "schedstat") >> onCpu)
            total += onCpu;
    }
    return std::chrono::nanoseconds(total);
}

long ProgramRun::peakResidentBytes() const
{
    std::ifstream status("/proc/" + std::to_string(mPid) + "/status");
    std::string field;
    while (status >> field) {
        long kib = 0;
        if (field == "VmHWM:" && status >> kib)
            return kib * 1024;
    }
    return 0;
}

bool ProgramRun::printedLine(const std::string& line, Clock::time_point deadline)
{
    while (const auto printed = mLines.nextLine(mOutput, deadline))
        if (*printed == line)
            return true;
    return false;
}

} // namespace bench_support
