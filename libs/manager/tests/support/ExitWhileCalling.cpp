#include "support/ExitWhileCalling.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace test_support {
namespace {

constexpr std::chrono::seconds kLongestExit{60};
// A thread meets a destroyed static only in a short stretch of the exit, which one exit may
// miss: every child tries it anew.
constexpr int kExits = 5;

// What a sanitizer of the child writes first when it finds a fault (a signal's report begins
// with its own line); the child's exit status does not show it when the exit ends the process
// in the middle of the report, nor when the thread sanitizer ends it with the exit code its
// options give (0 in the suite's runs).
constexpr const char* kReportStarts[] = {"ERROR: AddressSanitizer", "AddressSanitizer:DEADLYSIGNAL",
                                         "ERROR: ThreadSanitizer", "ThreadSanitizer:DEADLYSIGNAL", "runtime error:"};

#if defined(__SANITIZE_THREAD__)
// What the thread sanitizer writes as it ends a child that starts a thread after the fork of a
// process with other threads than its own, with the exit code its options give (0 in the
// suite's runs).
constexpr const char* kEndedForAForkOfThreads =
    "ThreadSanitizer: starting new threads after multi-threaded fork is not supported";
#endif

// Set in the child: the memory that the test process's other threads held at the fork is
// reached by no thread of the child, so its leak check would report it.
bool gInExitingChild = false;

// The child's end: how it ended, whether its thread was calling when it began to exit, and
// what it wrote to its standard error.
struct ChildEnd {
    testing::AssertionResult status = testing::AssertionSuccess();
    bool threadCalled = false;
    std::string errors;
};

// Makes the call once, starts the thread that repeats it, and exits once that thread made its
// first call, so that it calls while exit destroys the statics. The byte on `started` says so.
[[noreturn]] void exitWhileCalling(const std::function<void()>& call, int started)
{
    call();
    std::atomic<bool> calling{false}; // in this frame, which the exit does not leave
    std::thread([call, &calling] {
        for (;;) {
            call();
            calling.store(true);
        }
    }).detach();
    while (!calling.load())
        std::this_thread::yield();
    const char byte = 1;
    if (::write(started, &byte, 1) != 1)
        std::_Exit(2);
    std::exit(0);
}

// A child that fails on a freed static may hang in the sanitizer's report at exit: it is
// ended after a while instead of holding the test up.
testing::AssertionResult awaitChild(pid_t child)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kLongestExit;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return testing::AssertionFailure() << "the child did not end";
    }
    if (ended < 0)
        return testing::AssertionFailure() << "the child could not be waited for";
    if (WIFSIGNALED(status))
        return testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) != 0)
        return testing::AssertionFailure() << "exited with " << WEXITSTATUS(status);
    return testing::AssertionSuccess();
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

ChildEnd runChild(const std::function<void()>& call)
{
    ChildEnd end;
    int started[2] = {-1, -1};
    const int errors = ::memfd_create("exit-while-calling", MFD_CLOEXEC);
    if (errors < 0 || ::pipe2(started, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (errors >= 0)
            ::close(errors);
        end.status = testing::AssertionFailure() << "no pipe or file for the child";
        return end;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        gInExitingChild = true;
        ::dup2(errors, STDERR_FILENO);
#if defined(__SANITIZE_THREAD__)
        __sanitizer_set_report_path("stderr"); // where the test process reads why the child ended
#endif
        exitWhileCalling(call, started[1]);
    }
    ::close(started[1]);
    end.status = child < 0 ? testing::AssertionFailure() << "no child process" : awaitChild(child);
    char byte = 0;
    end.threadCalled = ::read(started[0], &byte, 1) == 1;
    end.errors = readAll(errors);
    ::close(started[0]);
    ::close(errors);
    return end;
}

bool reportsAFault(const std::string& errors)
{
    for (const char* start : kReportStarts)
        if (errors.find(start) != std::string::npos)
            return true;
    return false;
}

} // namespace

// The leak sanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off()
{
    return gInExitingChild ? 1 : 0;
}

testing::AssertionResult exitsWhileCalling(const std::function<void()>& call)
{
    for (int round = 0; round < kExits; ++round) {
        const ChildEnd end = runChild(call);
        std::cerr << end.errors;
        if (!end.status || reportsAFault(end.errors))
            return end.status ? testing::AssertionFailure() << "the child's sanitizer reported a fault as it exited"
                              : end.status;
        if (!end.threadCalled) {
#if defined(__SANITIZE_THREAD__)
            if (end.errors.find(kEndedForAForkOfThreads) != std::string::npos) {
                [] { GTEST_SKIP() << "the test process runs other threads at the fork, and the thread sanitizer ends a child that starts one then"; }();
                return testing::AssertionSuccess();
            }
#endif
            return testing::AssertionFailure() << "the child's thread made no call";
        }
    }
    return testing::AssertionSuccess();
}

} // namespace test_support
