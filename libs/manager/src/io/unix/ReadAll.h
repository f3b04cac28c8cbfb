#pragma once
// Reading a file descriptor to its end, going on after short and interrupted reads.

#include <string>

namespace hx::io {

// Appends what the descriptor gives until its end; false when a read failed before it.
bool readAll(int fd, std::string& text);

} // namespace hx::io
