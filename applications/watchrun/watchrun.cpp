// watchrun PROGRAM [ARGUMENTS...]
// watchrun --help
//
// Runs PROGRAM (searched on PATH when it has no separator) with the given arguments and
// standard streams, passes SIGTERM, SIGINT and SIGHUP on to it (SIGINT and SIGHUP not when it
// was started with them ignored, as nohup starts it: the program keeps them ignored), and ends
// with its exit code (128 + the signal number when a signal ended it). The program receives
// SIGKILL when watchrun itself dies, so it never outlives its watcher. A pipe on descriptor 3 is
// the link to watchrun's owner, who holds its writing end: when that end closes, because the
// owner ended, was killed or crashed, the program gets SIGTERM. After that, or after a signal passed
// on, the program has a grace time to end; then its process group, one of its own, gets
// SIGKILL, and so does the group once the program has ended, so that nothing it started there
// stays. The program gets only its standard streams.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "ChildExit.h"
#include "io/unix/StandardStreams.h"
#include "io/unix/WriteFailureSignals.h"

namespace {

using helper_common::exitCodeOf;
using helper_common::kCannotRun;
using helper_common::kUsageError;
constexpr const auto& kForwarded = helper_common::kEndingSignals;
// The descriptor on which an owner hands its link.
constexpr int kOwnerLink = 3;
// How long the program may take to end after its owner has gone, or after an ending signal was
// passed on, before its group gets SIGKILL. The client waits longer for watchrun, and the VNC
// server program gives its server less, so that each lives to kill what it started.
constexpr int kStopGraceMs = 2000;

const char* const kUsage =
    "usage: watchrun PROGRAM [ARGUMENTS...]\n"
    "       watchrun --help\n"
    "\n"
    "Runs PROGRAM (searched on PATH when it has no '/') with the given arguments and standard\n"
    "streams, passes SIGTERM, SIGINT and SIGHUP on to it (SIGINT and SIGHUP not when watchrun was\n"
    "started with them ignored, as by nohup: PROGRAM keeps them ignored) and ends with its exit\n"
    "status (128 + the signal number when a signal ended it; 127 when it cannot run). PROGRAM is\n"
    "killed when watchrun dies, so it never outlives its watcher. When descriptor 3 is a pipe,\n"
    "PROGRAM is ended (SIGTERM, SIGKILL 2 s later) once the pipe's writing end closes; a signal\n"
    "passed on ends it the same way.\n"
    "PROGRAM runs in a process group of its own, which that SIGKILL, or PROGRAM's end after either,\n"
    "ends with it; it ignores SIGTTOU and SIGTTIN, so it writes to the terminal it was started from\n"
    "and a read of that terminal fails. PROGRAM gets only its standard streams.\n";

// SIGINT and SIGHUP come from the terminal: one that watchrun was started with ignored (nohup, or
// a shell's background job without job control) is for neither watchrun nor its program, so it is
// not passed on and the program keeps it ignored.
bool staysIgnored(int signal)
{
    struct sigaction inherited {};
    return signal != SIGTERM && ::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

bool asksForHelp(int argc, char** argv)
{
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// The owner's link, when watchrun was started with one; -1 otherwise (a start by hand).
int ownerLink()
{
    struct stat status {};
    return ::fstat(kOwnerLink, &status) == 0 && S_ISFIFO(status.st_mode) ? kOwnerLink : -1;
}

long nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

[[noreturn]] void runProgram(char** words, pid_t watcher, const sigset_t& previousMask)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != watcher)
        _exit(kCannotRun);
    // Its own group, so that what it starts can be killed with it (the parent sets it too, so
    // that it exists whichever of the two runs first). Started from a terminal, that group is in
    // its background: ignoring the terminal's signals for such a group lets the program's output
    // reach it even with "stty tostop", and has a read of it fail, where either would stop the
    // program for good.
    setpgid(0, 0);
    std::signal(SIGTTOU, SIG_IGN);
    std::signal(SIGTTIN, SIG_IGN);
    // A signal passed on must reach the program: blocked in a starter's mask handed on through
    // exec, it would wait there until the group's SIGKILL.
    sigset_t programMask = previousMask;
    for (int signal : kForwarded)
        if (!staysIgnored(signal)) {
            std::signal(signal, SIG_DFL);
            sigdelset(&programMask, signal);
        }
    hx::io::restoreWriteFailureSignals();
    sigprocmask(SIG_SETMASK, &programMask, nullptr);
    // Neither the owner's link nor anything else the owner left open reaches the program.
    close_range(3, ~0U, 0);
    execvp(words[0], words);
    std::fprintf(stderr, "watchrun: cannot run %s: %s\n", words[0], std::strerror(errno));
    _exit(kCannotRun);
}

// Whether the program has ended; it is left uncollected, so that its id, also its group's, can
// belong to no other process yet.
bool hasEnded(pid_t child)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// Collects the ended program; its exit code.
int collect(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return kCannotRun;
    return exitCodeOf(status);
}

void killGroup(pid_t child)
{
    ::kill(-child, SIGKILL);
}

// Runs until the program has ended: the ending signals are passed on to it, and the end of the
// owner's link sends it SIGTERM. Once it is being ended, its group gets SIGKILL when the
// program outlives the grace time, and at the program's end.
int superviseProgram(pid_t child, int signals, int link)
{
    bool ending = false;
    long killAt = -1;
    const auto end = [&](int signal) {
        ::kill(child, signal);
        if (!ending)
            killAt = nowMs() + kStopGraceMs;
        ending = true;
    };
    for (;;) {
        pollfd watched[2] = {{signals, POLLIN, 0}, {link, POLLIN, 0}};
        const int timeout = killAt < 0 ? -1 : static_cast<int>(std::max(0L, killAt - nowMs()));
        const int ready = ::poll(watched, 2, timeout);
        if (ready < 0 && errno != EINTR)
            return kCannotRun;
        if (ready == 0 && killAt >= 0) {
            killGroup(child);
            killAt = -1;
        }
        if (watched[1].revents != 0) {
            char ignored[64];
            if (::read(link, ignored, sizeof ignored) <= 0) {
                link = -1;
                end(SIGTERM);
            }
        }
        if (watched[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
                continue;
            if (info.ssi_signo != SIGCHLD) {
                end(static_cast<int>(info.ssi_signo));
                continue;
            }
            if (!hasEnded(child))
                continue;
            if (ending)
                killGroup(child);
            return collect(child);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The child gets the standard streams as they are here.
    hx::io::openClosedStandardStreams();
    // A message to a standard error that cannot take it must not end the watch.
    hx::io::ignoreWriteFailureSignals();
    if (asksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    // The signals arrive through a descriptor, and one that comes before the child exists
    // waits until its id is known.
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : kForwarded)
        if (!staysIgnored(signal))
            sigaddset(&handled, signal);
    sigaddset(&handled, SIGCHLD);
    sigset_t previousMask;
    sigprocmask(SIG_BLOCK, &handled, &previousMask);
    // An inherited SIG_IGN would have the kernel collect the child before watchrun could.
    std::signal(SIGCHLD, SIG_DFL);
    const int signals = signalfd(-1, &handled, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "watchrun: cannot watch signals: %s\n", std::strerror(errno));
        return kCannotRun;
    }

    const pid_t watcher = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "watchrun: cannot start %s: %s\n", argv[1], std::strerror(errno));
        return kCannotRun;
    }
    if (child == 0)
        runProgram(argv + 1, watcher, previousMask);
    setpgid(child, child);
    return superviseProgram(child, signals, ownerLink());
}
