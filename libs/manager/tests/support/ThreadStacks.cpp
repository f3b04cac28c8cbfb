/*
 * Prints a heading, then waits while a shell runs gdb under a 60-second timeout.
 */
#include "support/ThreadStacks.h"

#include <cstdio>
#include <cstdlib>

namespace test_support {

void printThreadStacks(pid_t process, const std::string& why)
{
    std::fprintf(stderr, "%s; the threads of %d:\n", why.c_str(), int(process));
    std::fflush(stderr);
    // Redirections apply left to right: gdb's stdout joins the real stderr before its own stderr
    // is discarded.
    const std::string stacks = "command -v gdb >/dev/null && timeout 60 gdb -p " + std::to_string(process) +
                               " -batch -ex 'thread apply all bt' >&2 2>/dev/null";
    (void)std::system(stacks.c_str());
}

} // namespace test_support
