#include "io/unix/FileRoom.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace hx::io {

namespace {

// How far beyond a write's end the room is reserved: the file system is asked once in about
// this many bytes written, and at most this much room stays unused until it is given back.
constexpr off_t cRoomAhead = 64 * 1024;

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

// Room reserved beyond the end leaves the growing to the write, which the file-size limit would
// cut short part-way: the limit is looked at first, so that such a write fails whole.
bool withinFileSizeLimit(off_t size)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        static_cast<rlim_t>(size) <= limit.rlim_cur)
        return true;
    errno = EFBIG;
    return false;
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

bool RoomAhead::reserve(int fd, const struct stat& info, std::size_t size)
{
    const auto length = static_cast<off_t>(size);
    if (length <= info.st_size) {
        // A file cut shorter gives up the room beyond its new end.
        if (length < info.st_size)
            mEnd = 0;
        return true;
    }
    // Growing the file with its room, the file system looks at the limit itself.
    if (mAheadRefused)
        return reserveRoom(fd, info, size);
    if (!withinFileSizeLimit(length))
        return false;
    if (!reservedHolds(info, length) && !reserveAhead(fd, info, length)) {
        // The room ahead was refused (a disk nearly full, a file system that cannot reserve
        // beyond the end): only what this write needs is asked for, growing the file.
        mEnd = 0;
        return reserveRoom(fd, info, size);
    }
    mLength = length;
    return true;
}

// Cut to the length the file has: what was written stays, whoever wrote it. A file grown past
// the room by someone else is left as it is.
void RoomAhead::giveBack(int fd)
{
    struct stat info {};
    if (mEnd > 0 && ::fstat(fd, &info) == 0 && info.st_size < mEnd)
        ::ftruncate(fd, info.st_size);
    mEnd = 0;
    mAheadRefused = false;
}

bool RoomAhead::reservedHolds(const struct stat& info, off_t size) const
{
    return size <= mEnd && info.st_size == mLength && info.st_blocks >= mBlocks;
}

bool RoomAhead::reserveAhead(int fd, const struct stat& info, off_t size)
{
    const off_t from = roomMissingFrom(info);
    const off_t end = size + cRoomAhead;
    int result;
    while ((result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, end - from)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        // A file system that cannot reserve beyond the end is not asked again on this
        // descriptor. Room got before a disk ran out stays with the file beyond its end until
        // it is cut.
        if (errno == EOPNOTSUPP)
            mAheadRefused = true;
        else
            ::ftruncate(fd, info.st_size);
        return false;
    }
    mEnd = end;
    struct stat reserved {};
    mBlocks = ::fstat(fd, &reserved) == 0 ? reserved.st_blocks : std::numeric_limits<blkcnt_t>::max();
    return true;
}

} // namespace hx::io
