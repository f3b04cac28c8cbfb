#include "recording/flash/DiskRoom.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace service {

namespace {

// Far more than a record and the tail need, so that the disk is asked before it can run out.
constexpr uint64_t kDiskRoomMargin = 1024 * 1024;

} // namespace

bool DiskRoom::allows(uint64_t length)
{
    if (length + kDiskRoomMargin > mAllowance || length >= mAskedAt + kDiskRoomMargin) {
        mAllowance = lengthTheDiskAllows();
        mAskedAt = length;
    }
    return length <= mAllowance;
}

uint64_t DiskRoom::lengthTheDiskAllows() const
{
    struct statvfs disk {};
    struct stat file {};
    if (::statvfs(mPath.c_str(), &disk) != 0 || disk.f_blocks == 0 || ::stat(mPath.c_str(), &file) != 0)
        return UINT64_MAX;
    return static_cast<uint64_t>(file.st_size) + static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
}

} // namespace service
