#pragma once
// Replacing a file by a whole text, so that no reader and no later start finds half of it.

#include <string>
#include <sys/types.h>

namespace hx::io {

// The file at path holds exactly the text afterwards, with the mode given: the text goes to a
// file of its own that takes the name once it is whole and synced, so that a write stopped half
// way (a kill, a full disk) leaves the file before as it was, and a link at the name is
// replaced, not followed. That file has no name until then where the file system allows (else
// it is "path.XXXXXX" from the start). False (the file before untouched) when it failed.
bool replaceWithText(const std::string& path, const std::string& text, mode_t mode);

} // namespace hx::io
