#pragma once
// What the tests hand to posix_spawn for the programs they start.

#include <string>
#include <vector>

namespace test_support {

// The texts as the null-ended array of pointers that posix_spawn takes.
std::vector<char*> pointers(std::vector<std::string>& texts);

} // namespace test_support
