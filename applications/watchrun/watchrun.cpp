// watchrun PROGRAM [ARGUMENTS...]
// watchrun --help
//
// Runs PROGRAM (searched on PATH when it has no separator) with the given arguments and
// standard streams, passes SIGTERM, SIGINT and SIGHUP on to it, and ends with its exit code
// (128 + the signal number when a signal ended it). The program receives SIGKILL when
// watchrun itself dies, so it never outlives its watcher.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildExit.h"

namespace {

using helper_common::exitCodeOf;
using helper_common::kCannotRun;
using helper_common::kUsageError;
constexpr const auto& kForwarded = helper_common::kEndingSignals;

const char* const kUsage =
    "usage: watchrun PROGRAM [ARGUMENTS...]\n"
    "       watchrun --help\n"
    "\n"
    "Runs PROGRAM (searched on PATH when it has no '/') with the given arguments and standard\n"
    "streams, passes SIGTERM, SIGINT and SIGHUP on to it and ends with its exit status (128 + the\n"
    "signal number when a signal ended it; 127 when it cannot run). PROGRAM is killed when watchrun\n"
    "dies, so it never outlives its watcher.\n";

volatile sig_atomic_t gChild = 0;

bool asksForHelp(int argc, char** argv)
{
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

void forward(int signal)
{
    if (gChild > 0)
        kill(gChild, signal);
}

sigset_t forwardedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kForwarded)
        sigaddset(&set, signal);
    return set;
}

[[noreturn]] void runProgram(char** words, pid_t watcher, const sigset_t& previousMask)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != watcher)
        _exit(kCannotRun);
    for (int signal : kForwarded)
        std::signal(signal, SIG_DFL);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    execvp(words[0], words);
    std::fprintf(stderr, "watchrun: cannot run %s: %s\n", words[0], std::strerror(errno));
    _exit(kCannotRun);
}

} // namespace

int main(int argc, char** argv)
{
    if (asksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    // The handlers are in place before the child exists, and a signal that arrives in
    // between waits until the child's id is known.
    const sigset_t forwarded = forwardedSignals();
    sigset_t previousMask;
    sigprocmask(SIG_BLOCK, &forwarded, &previousMask);
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    for (int signal : kForwarded)
        sigaction(signal, &action, nullptr);

    const pid_t watcher = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "watchrun: cannot start %s: %s\n", argv[1], std::strerror(errno));
        return kCannotRun;
    }
    if (child == 0)
        runProgram(argv + 1, watcher, previousMask);
    gChild = child;
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return kCannotRun;
    }
    return exitCodeOf(status);
}
