#pragma once
// What the client's helper programs end with: the exit status of the program they run, in the
// shell's form, and their own two failures.

#include <csignal>
#include <sys/wait.h>

namespace helper_common {

// The command line cannot be followed.
constexpr int kUsageError = 64;
// The program cannot be run.
constexpr int kCannotRun = 127;
// The signals a helper passes on to its child (or ends it with).
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The child's exit code, or 128 + the signal number when a signal ended it.
inline int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return kCannotRun;
}

} // namespace helper_common
