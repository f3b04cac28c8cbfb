/*
 * Syncs through a read-only descriptor of the folder itself, which syncFolderOf finds by cutting
 * the name at its last slash.
 */
#include "io/unix/SyncFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hx::io {

bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

bool syncFolderOf(const std::string& name)
{
    const std::string::size_type slash = name.rfind('/');
    if (slash == std::string::npos)
        return syncFolder(".");
    // For "/a" the slash is at 0 and substr would give an empty path; "/a/b" gives "/a".
    return syncFolder(slash == 0 ? "/" : name.substr(0, slash));
}

} // namespace hx::io
