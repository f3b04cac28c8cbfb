#pragma once
// The folder a process makes its temporary files and folders in: "su" without "-" and "sudo -E"
// hand on another user's TMPDIR, whose owner may rename whatever is made there and put a folder
// of his own under its name. Needs the C library only (with RegularFile.cpp), for the helper
// programs that link no library of the product. Any thread; no state.

#include <string>

namespace hx::io {

// Whether folder may hold this user's temporary files: an existing folder, named by its whole
// path, that is reached and itself is as resolveThroughOwnFolders allows (this user's or root's,
// which no one else may write to unless it is sticky, as /tmp is). The reason when not.
bool isTemporaryFolderKeptFromOthers(const std::string& folder, std::string& why);

// $TMPDIR when it passes isTemporaryFolderKeptFromOthers, else /tmp.
std::string temporaryFolder();

} // namespace hx::io
