#include "io/unix/ModeNoFollow.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace hx::io {

bool changeModeNoFollow(const std::string& path, mode_t mode)
{
    // The C library looks at the name without following it and refuses a link (EOPNOTSUPP).
    return ::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace hx::io
