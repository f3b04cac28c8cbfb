/*
 * Masks two permission bits off an open file, working by descriptor rather than by name.
 */
#include "io/unix/OthersWrites.h"

#include <sys/stat.h>

namespace hx::io {

bool withholdWritesOfOthers(int descriptor)
{
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0)
        return false;
    const mode_t kept = facts.st_mode & 07777 & ~mode_t(S_IWGRP | S_IWOTH);
    // 0666 becomes 0644; 0600 has neither bit, so fchmod is skipped.
    return kept == (facts.st_mode & 07777) || ::fchmod(descriptor, kept) == 0;
}

} // namespace hx::io
