#include "io/unix/FileRoom.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

// Where the room to ask for begins. A file whose blocks cover its length has its room up to
// its end already; one with holes (fewer blocks than its length) gets its holes filled too.
// Asking only for the rest matters: ext4 walks every block of the range asked for, so asking
// from the start each time made a file that grows by a line per write cost a walk over all
// of it per line.
off_t roomMissingFrom(const struct stat& info)
{
    constexpr off_t cBlockUnit = 512; // st_blocks counts in these, whatever the file system's block
    return info.st_blocks * cBlockUnit >= info.st_size ? info.st_size : 0;
}

} // namespace

bool reserveRoom(int fd, std::size_t size)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && reserveRoom(fd, info, size);
}

bool reserveRoom(int fd, const struct stat& info, std::size_t size)
{
    if (static_cast<off_t>(size) <= info.st_size)
        return true;
    const off_t from = roomMissingFrom(info);
    // posix_fallocate answers its error instead of setting errno.
    int result;
    do
        result = ::posix_fallocate(fd, from, static_cast<off_t>(size) - from);
    while (result == EINTR);
    if (result == 0)
        return true;
    // A disk that runs out part-way (ext4) keeps the room it gave and the file grown over it,
    // ending in zero bytes after the text: the file is cut back to what it held.
    ::ftruncate(fd, info.st_size);
    return false;
}

} // namespace hx::io
