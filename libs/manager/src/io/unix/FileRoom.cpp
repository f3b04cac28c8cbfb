#include "io/unix/FileRoom.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace hx::io {

bool reserveRoom(int fd, std::size_t size)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    if (static_cast<off_t>(size) <= info.st_size)
        return true;
    // posix_fallocate answers its error instead of setting errno.
    int result;
    do
        result = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    while (result == EINTR);
    return result == 0;
}

} // namespace hx::io
