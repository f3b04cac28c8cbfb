#pragma once
// A rename or a new name is on the disk only once the folder that holds it is synced: a power
// loss before that may leave the old name, or no name, however well the file itself was synced.

#include <string>

namespace hx::io {

// Syncs the folder; false when it cannot be opened or synced. A file system that cannot sync a
// folder at all (some network file systems answer EINVAL) has nothing more to put on its disk:
// that counts as synced, or nothing renamed there could ever count as lasting.
bool syncFolder(const std::string& folder);
// Syncs the folder that holds the name ("." for a name without one).
bool syncFolderOf(const std::string& name);

} // namespace hx::io
