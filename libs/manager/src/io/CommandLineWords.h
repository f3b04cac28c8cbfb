#pragma once
// The process's own command line, word by word.

#include <string>
#include <vector>

namespace hx::io {

// The program and its arguments as the process was started with them.
std::vector<std::string> getCommandLineWords();

} // namespace hx::io
