#include "support/TestProgramRerun.h"

#include "support/ThreadStacks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace test_support {

int rerunTestProgram(const std::string& testCase, const std::map<std::string, std::string>& environment)
{
    const std::string filter = "--gtest_filter=" + testCase;
    const pid_t child = fork();
    if (child == 0) {
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        char program[] = "/proc/self/exe";
        char* argv[] = {program, const_cast<char*>(filter.c_str()), nullptr};
        execv(program, argv);
        _exit(127);
    }
    if (child <= 0)
        return -1;
    for (int waited = 0; waited < 600; ++waited) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A child that hangs leaves its threads' stacks in the test's output before it is ended.
    printThreadStacks(child, "the child of " + testCase + " outlived its wait");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

} // namespace test_support
