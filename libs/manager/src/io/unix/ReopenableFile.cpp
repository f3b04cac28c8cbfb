#include "io/unix/ReopenableFile.h"

#include "io/unix/ModeNoFollow.h"
#include "io/unix/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

constexpr mode_t cOwnerReadWrite = S_IRUSR | S_IWUSR;

bool lacksOwnerReadWrite(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & cOwnerReadWrite) != cOwnerReadWrite;
}

// The file at the name itself, a link there left alone, in a folder no other user may swap.
bool regainOwnerReadWrite(const std::string& name)
{
    struct stat info {};
    return isReachedKeptFromOthers(name) && ::fstatat(AT_FDCWD, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           lacksOwnerReadWrite(info) && changeModeNoFollow(name, (info.st_mode & 07777) | cOwnerReadWrite);
}

void giveOwnerReadWrite(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && lacksOwnerReadWrite(info))
        ::fchmod(fd, (info.st_mode & 07777) | cOwnerReadWrite);
}

} // namespace

// A file its owner may not open is refused with EACCES, which stays the answer when its bits
// cannot be given back.
int openReopenableFile(const std::string& name, int flags, mode_t mode)
{
    int fd = openRegularFile(name, flags, mode);
    if (fd < 0 && errno == EACCES) {
        if (regainOwnerReadWrite(name))
            fd = openRegularFile(name, flags, mode);
        else
            errno = EACCES;
    }
    if (fd >= 0)
        giveOwnerReadWrite(fd);
    return fd;
}

} // namespace hx::io
