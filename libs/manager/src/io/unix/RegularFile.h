#pragma once
// Opening a file in a folder that other users may write to, who may have put a link or a pipe
// at its name: a link is not followed, a pipe or device neither holds the open nor is kept.

#include <string>
#include <sys/types.h>

namespace hx::io {

// open(2) of name with flags (plus O_NOFOLLOW and O_CLOEXEC) and the mode for a new file; the
// descriptor, blocking as usual, when a regular file lies there, else -1 with errno set
// (ELOOP for a link, EINVAL for anything else that is no regular file).
int openRegularFile(const std::string& name, int flags, mode_t mode);

} // namespace hx::io
