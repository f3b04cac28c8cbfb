#pragma once
// Opening a file in a folder that other users may write to, who may have put a link or a pipe
// at its name, or a link at a folder's name on the way to it: a link is not followed, a pipe or
// device neither holds the open nor is kept, and no link of another user leads the way.

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace hx::io {

// The name with every link on its way, its own last name's too, replaced by what the link
// names, when each such link is this user's or root's and each name before the last is a
// folder; none otherwise (errno ELOOP for another user's link, ENOTDIR for no folder). What is
// missing from some name on is kept as it is given: this process makes it.
std::optional<std::string> resolveWithoutOthersLinks(const std::string& name);

// Whether no other user may swap what lies at a name in the folder (its lstat): it is this
// user's or root's (in a user namespace that maps no root, the overflow id's too, taken by its
// mode alone) and lets no one else write to it, unless it is sticky. Its owner's private group
// (named as he is, his primary group, no other member) counts as no one else.
bool isOwnFolder(const struct stat& info);

// resolveWithoutOthersLinks, and each folder reached on the way, where a link leads too, is this
// user's or root's and lets no one else write to it, unless it is sticky; none otherwise (errno
// EACCES for such a folder).
std::optional<std::string> resolveThroughOwnFolders(const std::string& name);

// resolveThroughOwnFolders, but the folder reached at the end of the name, when it is there,
// may let others write to it (it is still this user's or root's): no one else may swap a folder
// on the way, and what is made in the last one is opened without following a link. For the
// log, the session records, the recordings and their folders, which may lie in a folder open to
// all; none otherwise (errno EACCES for a folder another user may swap).
std::optional<std::string> resolveKeptFromOthers(const std::string& name);

// Whether every folder on the way to the name is reached as resolveWithoutOthersLinks allows;
// the name itself is not looked at.
bool isReachedWithoutOthersLinks(const std::string& name);
// The same as resolveThroughOwnFolders allows.
bool isReachedThroughOwnFolders(const std::string& name);
// The same as resolveKeptFromOthers allows.
bool isReachedKeptFromOthers(const std::string& name);

// open(2) of name with flags (plus O_NOFOLLOW and O_CLOEXEC) and the mode for a new file; the
// descriptor, blocking as usual, when a regular file lies there, reached as
// isReachedKeptFromOthers allows, else -1 with errno set (ELOOP for a link at the name or
// another user's on the way, ENOTDIR for no folder on the way, EACCES for a folder another user
// may swap, EINVAL for anything else that is no regular file).
int openRegularFile(const std::string& name, int flags, mode_t mode);

// open(2) of an existing name with flags (plus O_CLOEXEC), links followed, for names that are
// the person's own to place (a program's files in the repository, the operator's root): the
// descriptor, blocking as usual, when a regular file lies there, else -1 with errno set (EINVAL
// for anything that is no regular file, a pipe among them, which does not hold the open).
int openRegularFollowingLinks(const std::string& name, int flags);

} // namespace hx::io
