#pragma once
// This test program run again as a child process for one test case, which plays a second
// process of the system: the case reads its part from the environment variables given.

#include <map>
#include <string>
#include <vector>

namespace test_support {

// The child's exit code; -1 when a signal ended it or it outlived 60 s (it is killed then).
// The arguments follow the test filter on the child's command line; the program is this one,
// or a copy of it elsewhere.
int rerunTestProgram(const std::string& testCase, const std::map<std::string, std::string>& environment,
                     const std::vector<std::string>& arguments = {}, const std::string& program = "/proc/self/exe");

} // namespace test_support
