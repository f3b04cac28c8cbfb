#include "support/BenchSecondProcess.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace test_support {

pid_t spawnThisProgram(const std::map<std::string, std::string>& environment, int* input, int* output)
{
    // The program's own path rather than "/proc/self/exe", so that profilers name the child.
    char program[4096] = {};
    int in[2], out[2] = {-1, -1};
    if (::readlink("/proc/self/exe", program, sizeof(program) - 1) <= 0 || ::pipe(in) != 0
        || (output && ::pipe(out) != 0))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    }
    for (const auto& [name, value] : environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    char* argv[] = {program, nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, program, &actions, nullptr, argv, environ) != 0)
        child = -1;
    for (const auto& entry : environment)
        ::unsetenv(entry.first.c_str());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    *input = in[1];
    if (output) {
        ::close(out[1]);
        *output = out[0];
    }
    return child;
}

std::string readLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace test_support
