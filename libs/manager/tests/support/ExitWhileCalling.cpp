#include "support/ExitWhileCalling.h"

#include "support/SpawnArguments.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Each child runs this test program anew with only the current case, so that it inherits
// none of the test process's threads, which the exit handlers of the statics that started them
// (a library's connection manager, a pool) would wait for in vain. The variable names the
// call of the case that the child makes and the descriptor of its `started` pipe.
constexpr const char* kChildVariable = "MELKO_EXIT_WHILE_CALLING_CHILD";
// What the test process's run sets for its own sharding and output; the child's run of one
// case must neither skip it nor write over the test process's report.
constexpr const char* kRunVariables[] = {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE",
                                         "GTEST_OUTPUT", "GTEST_FILTER"};

// Set in the child: the thread that still calls as the exit ends the process holds what its
// call made, which the leak check would report.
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

// Counts the helper's calls of the running case from each start of a case on, also of the same
// case run again (--gtest_repeat), whose child runs it once and makes the call of that run.
class CallsOfTheCase : public testing::EmptyTestEventListener {
public:
    // Which call of the current case this is: the child makes the same one. The counter starts
    // within the case of the first call and hears of every later start.
    static int next()
    {
        static CallsOfTheCase& counter = listening();
        return ++counter.mCalls;
    }

private:
    static CallsOfTheCase& listening()
    {
        auto* counter = new CallsOfTheCase; // the list of listeners owns it
        testing::UnitTest::GetInstance()->listeners().Append(counter);
        return *counter;
    }
    void OnTestStart(const testing::TestInfo&) override { mCalls = 0; }

    int mCalls = 0;
};

// The command line and environment of a child that runs the current case and makes its call
// number `call`, made whole before the fork: the forked child of a process with other threads
// only starts them, as an allocation there could wait for good on a lock another thread held at
// the fork.
class ChildProgram {
public:
    ChildProgram(int call, int started)
    {
        const testing::TestInfo* now = testing::UnitTest::GetInstance()->current_test_info();
        mArguments = {"exit-while-calling",
                      std::string("--gtest_filter=") + now->test_suite_name() + "." + now->name()};
        for (char** entry = environ; *entry; ++entry)
            if (!isRunVariable(*entry))
                mEnvironment.emplace_back(*entry);
        mEnvironment.push_back(std::string(kChildVariable) + "=" + std::to_string(call) + ":" +
                               std::to_string(started));
        mArgumentPointers = pointers(mArguments);
        mEnvironmentPointers = pointers(mEnvironment);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    [[noreturn]] void start()
    {
        ::execve("/proc/self/exe", mArgumentPointers.data(), mEnvironmentPointers.data());
        std::_Exit(4);
    }

private:
    static bool isRunVariable(const std::string& entry)
    {
        const std::string name = entry.substr(0, entry.find('='));
        for (const char* run : kRunVariables)
            if (name == run)
                return true;
        return name == kChildVariable;
    }
    std::vector<std::string> mArguments;
    std::vector<std::string> mEnvironment;
    std::vector<char*> mArgumentPointers;
    std::vector<char*> mEnvironmentPointers;
};

// The child's gtest lines would mix with the test process's own.
void silenceStandardOutput()
{
    const int none = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (none >= 0)
        ::dup2(none, STDOUT_FILENO);
}

ChildEnd runChild(int call)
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
    ChildProgram program(call, started[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errors, STDERR_FILENO);
        silenceStandardOutput();
        ::fcntl(started[1], F_SETFD, 0); // the child's run writes its byte on it
        program.start();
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

// In a child's run of the case: the descriptor to write the started byte on when `call` is the
// one the child makes, else -1.
int startedOfTheChild(int call)
{
    int wanted = 0;
    int started = -1;
    if (std::sscanf(std::getenv(kChildVariable), "%d:%d", &wanted, &started) != 2 || wanted != call)
        return -1;
    return started;
}

[[noreturn]] void becomeTheChild(const std::function<void()>& call, int started)
{
    gInExitingChild = true;
#if defined(__SANITIZE_THREAD__)
    __sanitizer_set_report_path("stderr"); // where the test process reads why the child ended
#endif
    exitWhileCalling(call, started);
}

} // namespace

// The leak sanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off()
{
    return gInExitingChild ? 1 : 0;
}

bool runsAsAnExitingChild()
{
    return std::getenv(kChildVariable) != nullptr;
}

testing::AssertionResult exitsWhileCalling(const std::function<void()>& call)
{
    const int number = CallsOfTheCase::next();
    if (runsAsAnExitingChild()) {
        const int started = startedOfTheChild(number);
        if (started >= 0)
            becomeTheChild(call, started);
        return testing::AssertionSuccess(); // an earlier call of the case, which another child made
    }
    for (int round = 0; round < kExits; ++round) {
        const ChildEnd end = runChild(number);
        std::cerr << end.errors;
        if (!end.status || reportsAFault(end.errors))
            return end.status ? testing::AssertionFailure() << "the child's sanitizer reported a fault as it exited"
                              : end.status;
        if (!end.threadCalled)
            return testing::AssertionFailure() << "the child's thread made no call";
    }
    return testing::AssertionSuccess();
}

} // namespace test_support
