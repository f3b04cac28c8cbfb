#include "support/TestProgramRerun.h"

#include "support/SpawnArguments.h"
#include "support/ThreadStacks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace test_support {

int rerunTestProgram(const std::string& testCase, const std::map<std::string, std::string>& environment,
                     const std::vector<std::string>& arguments, const std::string& program)
{
    // Everything the child needs is made before the fork: in the child of a process with other
    // threads only async-signal-safe calls may run, and an allocation there can wait for ever
    // on a lock another thread held at the fork (the sanitizers' allocator among them).
    std::vector<std::string> words = {program, "--gtest_filter=" + testCase};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = pointers(words);
    std::vector<std::string> entries = environmentWith(environment);
    const std::vector<char*> envp = pointers(entries);
    const pid_t child = fork();
    if (child == 0) {
        execve(argv[0], argv.data(), envp.data());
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
