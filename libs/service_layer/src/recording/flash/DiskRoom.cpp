#include "recording/flash/DiskRoom.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace service {

bool DiskRoom::allows(uint64_t length) const
{
    return length <= lengthTheDiskAllows();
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
