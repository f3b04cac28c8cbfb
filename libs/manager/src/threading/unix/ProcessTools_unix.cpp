#include "threading/unix/ProcessTools_unix.h"
#include "log/FullLog.h"

#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "time/Clock.h"

#include <cerrno>
#include <system_error>
#include <thread>
#include <sys/wait.h>

namespace hx::threading {

char* const* CommandLineConstructor::commandLine()
{
    mArgv.reset(new char*[mArguments.size() + 1]);
    for (size_t i = 0; i < mArguments.size(); ++i)
        mArgv[i] = mArguments[i].data();
    mArgv[mArguments.size()] = nullptr;
    return mArgv.get();
}

void CommandLineConstructor::dump(std::ostream& os) const
{
    for (size_t i = 0; i < mArguments.size(); ++i)
        os << (i ? " " : "") << mArguments[i];
}

std::ostream& operator<<(std::ostream& os, const CommandLineConstructor& line)
{
    line.dump(os);
    return os;
}

ErrorID runAs(Process& process, const ProcessOptions& options)
{
    return process.executeAs(options) == NoError ? NoError : hx_CouldNotStartService;
}

namespace {

bool currentThreadFinishing()
{
    const ThreadObj* self = ThreadObj::currentThreadObj();
    return self && self->receivedFinish();
}

} // namespace

void awaitStop(ErrorID code, long processId, long timeoutMs, const boost::function<void(ErrorID)>& done)
{
    Process process(processId);
    awaitStopSeenBy(code, [&process] { return process.isRunning() != Process::kRunning; }, timeoutMs, done);
}

void awaitStopSeenBy(ErrorID code, const boost::function<bool()>& hasEnded, long timeoutMs,
                     const boost::function<void(ErrorID)>& done)
{
    const bool bounded = timeoutMs != -1;
    const uint64_t deadline = time::time_ms() + static_cast<uint64_t>(bounded ? timeoutMs : 0);
    while (!hasEnded() && !currentThreadFinishing()) {
        if (bounded && time::time_ms() >= deadline)
            break;
        Sleep(50);
        Sleep(1);
    }
    if (currentThreadFinishing())
        merge(&code, sl_ObjectIsFinishing);
    if (!hasEnded())
        merge(&code, hx_CouldNotExecuteProcess);
    if (done)
        done(code);
}

void awaitPsStop(ErrorID code, long processId, long timeoutMs, const boost::function<void(ErrorID)>& done)
{
    post2pool(delegate::makeFunctorBox([=] { awaitStop(code, processId, timeoutMs, done); }));
}

int waitForStatus(long processId)
{
    int status = 0;
    while (::waitpid(static_cast<pid_t>(processId), &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

bool awaitEndUncollected(long processId)
{
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(processId), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void runDetached(const boost::function<void()>& work)
{
    // A program may run for the whole session or outlive this process; its wait gets a
    // detached thread of its own, since on the pool it would hold a worker for as long (the
    // pool's sixteen workers all taken by running programs stall every later pool call, and
    // the pool's end at shutdown would join a worker that never comes back).
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        post2pool(delegate::makeFunctorBox(work));
    }
}

void collectInBackground(long processId, const boost::function<void(int)>& ended)
{
    runDetached([processId, ended] {
        const int status = waitForStatus(processId);
        if (ended)
            ended(status);
    });
}

bool ExecuteProcess(const std::string& program, bool wait, const std::list<std::string>& arguments)
{
    ProcessOptions options;
    options.mExecutable = program;
    options.setArgumentVector({arguments.begin(), arguments.end()});
    Process process;
    if (process.executeProcess(options) != NoError)
        return false;
    if (!wait) {
        collectInBackground(process.getProcessId());
        return true;
    }
    if (waitForStatus(process.getProcessId()) == 0)
        return true;
    FullLog{LogError}.site("libs/manager/src/threading/unix/ProcessTools_unix", __LINE__)
        << "Kid process returned an error" << std::endl;
    return false;
}

} // namespace hx::threading
