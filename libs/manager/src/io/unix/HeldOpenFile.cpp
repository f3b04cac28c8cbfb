#include "io/unix/HeldOpenFile.h"

#include "io/unix/ReopenableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace hx::io {

HeldOpenFile::HeldOpenFile(std::string name, int flags, mode_t mode)
    : mName(std::move(name)), mFlags(flags), mMode(mode)
{
}

HeldOpenFile::~HeldOpenFile()
{
    release();
}

int HeldOpenFile::descriptor(struct stat& info, bool& openedAnew)
{
    openedAnew = !(mFd >= 0 && nameLeadsToHeld(info));
    if (!openedAnew)
        return mFd;
    release();
    return reopen(info);
}

void HeldOpenFile::release()
{
    if (mFd < 0)
        return;
    mRoom.giveBack(mFd);
    ::close(mFd);
    mFd = -1;
}

// The name's own last part is not followed: a link put there is no longer the held file.
bool HeldOpenFile::nameLeadsToHeld(struct stat& info) const
{
    return ::fstatat(AT_FDCWD, mName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == mDevice && info.st_ino == mInode;
}

int HeldOpenFile::reopen(struct stat& info)
{
    const int fd = openReopenableFile(mName, mFlags, mMode);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    mFd = fd;
    mDevice = info.st_dev;
    mInode = info.st_ino;
    return mFd;
}

} // namespace hx::io
