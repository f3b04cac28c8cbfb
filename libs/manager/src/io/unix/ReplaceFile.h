#pragma once
// Replacing a file by a whole text, so that no reader and no later start finds half of it.

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace hx::io {

// The file at path holds exactly the text afterwards, with the mode given: the text goes to a
// file of its own that takes the name once it is whole and synced, so that a write stopped half
// way (a kill, a full disk) leaves the file before as it was, and a link at the name is
// replaced, not followed; the folder is synced after, so that the name outlasts a power loss.
// Where the file system allows, that file has no name until its text is whole and synced, and
// is "path.XXXXXX" only for the moment between its link there and its rename (else from the
// start). False (the file before untouched) when it failed.
bool replaceWithText(const std::string& path, const std::string& text, mode_t mode);

enum class Replacement { Replaced, Failed, NoFileOfItsOwn };

// The same where the file's owner and group count as well as its mode (a file others read through
// the group, or one a root process writes for a user): the new file is given the mode, owner
// and group of `like`; where the owner is this process's own and the group cannot be given,
// the new file keeps the group it was made with (this process's, or the folder's in a
// set-group-ID folder).
// NoFileOfItsOwn, the file before untouched, when no new file can be made in the folder (one
// the writer may not write to, or read-only with the file writable) or given `like`'s owner:
// only a write in place keeps that file its owner then.
Replacement replaceWithTextAs(const std::string& path, const std::string& text, const struct stat& like);

} // namespace hx::io
