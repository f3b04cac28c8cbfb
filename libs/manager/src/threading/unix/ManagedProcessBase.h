#pragma once
// A helper program kept running beside this process, started through "watchrun" (which lies
// next to the executable): it can be fed standard input, its standard error is collected,
// its end is waited for and it can be ended. Used on one thread at a time: its owner's, or
// one it is handed to for the start.

#include "threading/unix/ProcessTools_unix.h"

#include <boost/noncopyable.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace hx::threading {

class ManagedProcessBase : boost::noncopyable {
public:
    enum State : int32_t { NotStarted = 0, Running = 1, StartFailed = 2, Ended = 3 };
    // Of what a child writes to standard error only the last this many bytes are kept: a
    // child that runs as long as a connection must not grow this process without bound, and
    // the end of the text holds the reason it ended.
    static constexpr size_t cStdErrKeptBytes = 64 * 1024;

    ManagedProcessBase(bool readStdErr, bool writeStdIn);
    // A running child is ended and collected.
    virtual ~ManagedProcessBase();

    virtual std::string executablePath() = 0;
    virtual bool executableExists();
    // Starts "watchrun" with the managed program and the words of constructCall.
    virtual ErrorID run();
    // Collects the child's end: hx_ServiceAlreadyRunning while it runs (non-blocking),
    // sl_WrongState outside the running state.
    virtual ErrorID wait(bool nonBlocking);
    // The same, waiting at most timeoutMs: hx_ServiceAlreadyRunning when the child still runs
    // then, so that its owner can end it instead of waiting for ever.
    ErrorID waitAtMost(int timeoutMs);
    // Ends the child with SIGTERM and collects it (SIGKILL when it does not end in time).
    virtual ErrorID kill();
    // Whether a child that serves on the 127.0.0.1 port is ready: 0 when its own process tree
    // listens there, sl_AddrInUse when another program took the port first,
    // hx_ProcessDoesNotExists when it has ended, hx_ServiceAlreadyRunning while it still starts.
    ErrorID listeningState(int port);
    // The id of the process started ("watchrun", the program's parent); 0 before the start.
    long processId() { return mProcess.getProcessId(); }

    // "NAME=value" entries the next started child gets in its environment, and only it.
    void setChildEnvironment(const std::vector<std::string>& entries) { mChildEnvironment = entries; }

    ErrorID writeToProcess(const std::string& text);
    // Moves what the child wrote to standard error so far (its last cStdErrKeptBytes) into
    // mStdErr and closes the pipe.
    void readAndCloseStdErr();
    virtual std::string watchrunExecutablePath();
    // Removes the file named by path (and the private folder that randomFilename made for
    // it), then clears path; nothing for an empty path.
    static void deleteFileAndClearString(std::string* path);

    int32_t state() const { return mState; }
    int32_t exitCode() const { return mExitCode; }
    const std::string& stdErr() const { return mStdErr; }

protected:
    virtual ErrorID constructCall(CommandLineConstructor& line) = 0;

    int32_t mState = NotStarted;
    Process mProcess;
    int32_t mExitCode = 0;
    std::string mStdErr;
    std::vector<std::string> mChildEnvironment;
    const bool mReadStdErr;
    const bool mWriteStdIn;

private:
    ErrorID openPipes(ProcessOptions& options);
    void closePipes();
    void drainStdErr();
    ErrorID waitDraining(int timeoutMs);
    void endRunningChild();

    int mStdErrRead = -1;
    int mStdInWrite = -1;
    int mOwnerLink = -1; // watchrun's link to this object, open while its child may run
    bool mStdErrAtEnd = false;
    std::string mStdErrCollected;
};

} // namespace hx::threading
