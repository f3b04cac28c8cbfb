#include "support/ExitWhileCalling.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test_support {
namespace {

constexpr std::chrono::seconds kLongestExit{60};

} // namespace

testing::AssertionResult exitsWhileCalling(const std::function<void()>& call)
{
    const pid_t child = ::fork();
    if (child < 0)
        return testing::AssertionFailure() << "no child process";
    if (child == 0) {
        call();
        std::thread([call] {
            for (;;)
                call();
        }).detach();
        std::exit(0);
    }
    // A child that fails on a freed static may hang in the sanitizer's report at exit: it is
    // ended after a while instead of holding the test up.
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

} // namespace test_support
