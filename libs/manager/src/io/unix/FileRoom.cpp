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
    if (result == 0)
        return true;
    // A disk that runs out part-way (ext4) keeps the room it gave and the file grown over it,
    // ending in zero bytes after the text: the file is cut back to what it held.
    ::ftruncate(fd, info.st_size);
    return false;
}

} // namespace hx::io
