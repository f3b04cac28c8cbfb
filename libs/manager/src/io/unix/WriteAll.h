#pragma once
// Writing a whole text to a file descriptor, going on after short writes and interrupted
// calls, and replacing a file by a whole text.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace hx::io {

// False when a write failed before the whole text was written.
bool writeAll(int fd, const std::string& text);
bool writeAll(int fd, const char* data, std::size_t length);

// The file at path holds exactly the text afterwards, with the mode given: the text goes to a
// fresh neighbour ("path.XXXXXX") that takes the name once it is whole and synced, so that a
// write stopped half way (a kill, a full disk) leaves the file before as it was, and a link at
// the name is replaced, not followed. False (the file before untouched) when it failed.
bool replaceWithText(const std::string& path, const std::string& text, mode_t mode);

} // namespace hx::io
