#pragma once
// For benchmarks that measure against a second process: this program started again with
// environment variables naming the part it plays.

#include <sys/types.h>

#include <map>
#include <string>

namespace test_support {

// This program started again with the variables added to its environment and a pipe on its
// standard input (`*input`, the writing end) and, when `output` is given, on its standard
// output (`*output`, the reading end); -1 when it cannot start.
pid_t spawnThisProgram(const std::map<std::string, std::string>& environment, int* input, int* output);

// The next line from `fd` without its end; empty when the other process wrote none.
std::string readLine(int fd);

} // namespace test_support
