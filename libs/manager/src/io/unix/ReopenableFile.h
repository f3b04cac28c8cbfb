#pragma once
// Opening a file the product opens again later, in the same start or another (the session
// records, the session log and its index): a umask that takes the owner's own bits must not
// leave a file its owner cannot open for writing again.

#include <string>
#include <sys/types.h>

namespace hx::io {

// openRegularFile, and the file then has the owner's read and write bits whatever the umask took
// when it was made (under 277 it was 0400), the group and others keeping what the umask gave
// them. One of his an earlier start left without them gets them back first.
int openReopenableFile(const std::string& name, int flags, mode_t mode);

} // namespace hx::io
