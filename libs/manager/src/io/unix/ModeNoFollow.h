#pragma once
// Changing the mode bits of what lies at a name, never of what a link there names: another user
// may have put a link at the name, and the change would then reach his choice of file.

#include <string>
#include <sys/types.h>

namespace hx::io {

// The mode of the file or folder at path itself; false, leaving it as it was, when path is a
// link or the change fails. No descriptor is opened, so this works also on a folder or file its
// owner may not read (one made under a umask that takes his own bits).
bool changeModeNoFollow(const std::string& path, mode_t mode);

} // namespace hx::io
