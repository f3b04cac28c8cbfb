#pragma once
// Helpers around child processes: a word-by-word command line, starting through a process
// handle, waiting for a process's end, and a plain start from an argument list.

#include "threading/unix/Process_unix.h"

#include <boost/function.hpp>

#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace hx::threading {

// The words of a command line, in order. Nothing is quoted: each word reaches the child as
// it is.
class CommandLineConstructor {
public:
    CommandLineConstructor() = default;
    explicit CommandLineConstructor(const std::string& first) : mArguments{first} {}

    // A fresh null-terminated array of the words; valid until the next call, a change of the
    // words or the destruction.
    char* const* commandLine();
    void dump(std::ostream& os) const;

    std::vector<std::string> mArguments;

private:
    std::unique_ptr<char*[]> mArgv;
};

std::ostream& operator<<(std::ostream& os, const CommandLineConstructor& line);

// 0 after a successful start of a copy of the options, else hx_CouldNotStartService.
ErrorID runAs(Process& process, const ProcessOptions& options);

// Waits on the calling thread until the process has ended, the time-out (ms, -1 none) has
// passed or the thread is asked to finish; then calls done (when set) with code, into which
// sl_ObjectIsFinishing or hx_CouldNotExecuteProcess (still running) is merged.
void awaitStop(ErrorID code, long processId, long timeoutMs, const boost::function<void(ErrorID)>& done);
// The same, asking hasEnded() instead of looking at the id: for a child that another thread
// collects, since the id may be another process's once it is collected.
void awaitStopSeenBy(ErrorID code, const boost::function<bool()>& hasEnded, long timeoutMs,
                     const boost::function<void(ErrorID)>& done);
// The same as awaitStop on a pool thread; returns at once.
void awaitPsStop(ErrorID code, long processId, long timeoutMs, const boost::function<void(ErrorID)>& done);

// Starts program with the words of arguments as its argument vector (the first is the name
// the child sees). Without waiting: true when it started. With waiting: true when it ended
// with exit code 0.
bool ExecuteProcess(const std::string& program, bool wait, const std::list<std::string>& arguments);

// Waits on the calling thread until the child has ended and collects it: its wait status, -1
// when it could not be collected.
int waitForStatus(long processId);

// Waits on the calling thread until the child has ended and leaves it to be collected: until
// then its id stays its own. False when it cannot be waited for (no child of this process).
bool awaitEndUncollected(long processId);

// Runs work on a detached thread of its own (on the pool when no thread can be made): for a
// wait that lasts as long as a program runs.
void runDetached(const boost::function<void()>& work);

// Collects the end of a child nobody waits for, on a thread of its own, so it leaves no zombie.
// ended, when set, then gets the child's wait status there (-1 when it could not be collected).
void collectInBackground(long processId, const boost::function<void(int)>& ended = {});

} // namespace hx::threading
