#include "io/unix/ModeNoFollow.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace hx::io {

bool changeModeNoFollow(const std::string& path, mode_t mode)
{
    // The C library looks at the name without following it and refuses a link (EOPNOTSUPP).
    return ::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

void giveOwnerFullAccess(const std::string& folder)
{
    struct stat facts {};
    if (::fstatat(AT_FDCWD, folder.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode) &&
        (facts.st_mode & 0700) != 0700)
        changeModeNoFollow(folder, (facts.st_mode & 07777) | 0700);
}

} // namespace hx::io
