#pragma once
// What the tests hand to posix_spawn for the programs they start.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace test_support {

// This process's environment with the variables set to the values given, for a child's.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& variables);

// The texts as the null-ended array of pointers that posix_spawn takes.
std::vector<char*> pointers(std::vector<std::string>& texts);

// Starts the program (argv[0] a path) with the environment, its standard output on a pipe and
// its standard error written to the file (made 0600 and emptied). Answers the pipe's reading
// end and sets *pid; -1 for both when it could not start.
int spawnWithOutputPipe(std::vector<std::string> argv, char* const* environment, const std::string& errorsPath,
                        pid_t* pid);

} // namespace test_support
