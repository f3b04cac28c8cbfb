#pragma once
// Runs the installed remote host's start program with "-restart" as a child, from an argument
// vector (no shell), and waits for it at most a bounded time; a child still running then is
// killed. Blocks the calling thread for that wait.

#include "ErrorID.h"

#include <string>

namespace application::controller {

// 0 when the program ran and ended with status 0; hx_CouldNotStartService when it is missing,
// cannot be started, ends otherwise or outlasts waitMs.
hx::ErrorID runRestartProgram(const std::string& program, unsigned int waitMs);

} // namespace application::controller
