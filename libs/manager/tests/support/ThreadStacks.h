#pragma once
// The threads' stacks of a process that hangs, written to the test's error output (through gdb,
// when it is installed) so that a failure that cannot be reproduced at will still tells where
// the process stood.

#include <string>

#include <sys/types.h>

namespace test_support {

void printThreadStacks(pid_t process, const std::string& why);

} // namespace test_support
