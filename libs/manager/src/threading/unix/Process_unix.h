#pragma once
// The handle of one child process. Starts go through posix_spawn with an argument vector,
// never through a shell; the handle collects the end of its own child.

#include "threading/unix/ProcessOptions_unix.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <sys/types.h>

namespace hx::threading {

class ProcessLCI {
public:
    virtual ~ProcessLCI() = default;

    virtual ErrorID executeProcess(const ProcessOptions& options) = 0;
    virtual ErrorID executeAsAdmin(const ProcessOptions& options) = 0;
    virtual ErrorID executeAs(const ProcessOptions& options) = 0;
    virtual ErrorID executeAsService(const char* name, const char* displayName, const char* description,
                                     const ProcessOptions& options) = 0;
    virtual void setProcessHandle(uint32_t handle) = 0;
    virtual void setProcessId(long processId) = 0;
    virtual void resetProcess() = 0;
    virtual int terminate() = 0;
    virtual uint32_t getProcessHandle() = 0;
    virtual long getProcessId() = 0;
    // 2 while the process runs, else 0.
    virtual int isRunning() = 0;
    virtual int getReturnValue() = 0;

    static boost::function<boost::shared_ptr<ProcessLCI>()> gGetSingletonFoo;
};

class Process : public ProcessLCI {
public:
    static constexpr int kRunning = 2;

    Process() = default;
    // A handle of an existing process; nothing is checked.
    explicit Process(long processId);
    // Leaves the child running.
    ~Process() override = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // 0 when the child started; hx_CouldNotExecuteProcess when the program cannot be run.
    ErrorID executeProcess(const ProcessOptions& options) override;
    // Through the process-wide privileged launcher; no process id comes back.
    ErrorID executeAsAdmin(const ProcessOptions& options) override;
    ErrorID executeAs(const ProcessOptions& options) override;
    ErrorID executeAsService(const char* name, const char* displayName, const char* description,
                             const ProcessOptions& options) override;
    void setProcessHandle(uint32_t) override {}
    void setProcessId(long) override {}
    void resetProcess() override { setProcessHandle(0); }
    // Sends SIGKILL; -1 without a process, also once the own child has ended (it is collected
    // then, if it was not yet) or was collected elsewhere: its id may be another process's.
    int terminate() override;
    uint32_t getProcessHandle() override { return static_cast<uint32_t>(mPid); }
    long getProcessId() override { return mPid; }
    // Looks at the process itself; an own child that has ended is collected here, its exit
    // code kept for getReturnValue.
    int isRunning() override;
    // The exit code of an ended own child.
    int getReturnValue() override;
    virtual std::string getCreationDate() { return {}; }

    // Collects the end of the own child: 0 once it has ended (also when already collected),
    // hx_ServiceAlreadyRunning when non-blocking and still running, hx_ProcessDoesNotExists
    // when there is no such child.
    ErrorID waitForEnd(bool nonBlocking);
    int statusWord() const { return mStatus; }

    static boost::shared_ptr<ProcessLCI> createProcessObj();

private:
    bool collect(int flags);
    bool ownChildIsGone();

    pid_t mPid = -1;
    int mStatus = 0;
    bool mOwnChild = false;
    bool mCollected = false;
};

} // namespace hx::threading
