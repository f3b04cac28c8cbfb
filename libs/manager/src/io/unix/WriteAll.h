#pragma once
// Writing a whole text to a file descriptor, going on after short writes and interrupted
// calls.

#include <cstddef>
#include <string>

namespace hx::io {

// False when a write failed before the whole text was written.
bool writeAll(int fd, const std::string& text);
bool writeAll(int fd, const char* data, std::size_t length);
// The bytes written before a write failed; the length when all were.
std::size_t writeAsFarAsPossible(int fd, const char* data, std::size_t length);

} // namespace hx::io
