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

// Gives the owner read, write and search rights to the folder at path, keeping what the umask
// left the group and others: one that takes the owner's own bits (277, 377) leaves a folder its
// maker cannot write to, for this start and every later one. A link at the name is left alone.
void giveOwnerFullAccess(const std::string& folder);

} // namespace hx::io
