#include "io/unix/LockCompanion.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

// Releasing holders delete the companion, so the name may move on between open and lock.
constexpr int kAttempts = 8;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A companion that is no regular file of our own was planted (or left by another user):
// it must not decide over our file, so it is replaced.
bool isTrusted(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

bool lockExclusively(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

std::unique_ptr<LockCompanion> LockCompanion::acquire(const std::string& fileName)
{
    const std::string name = fileName + ".lock";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            int openError = errno;
            if ((openError == ELOOP || openError == EACCES) && unlink(name.c_str()) == 0)
                continue;
            errno = openError;
            return nullptr;
        }
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !isTrusted(opened)) {
            close(fd);
            if (unlink(name.c_str()) == 0)
                continue;
            errno = EACCES;
            return nullptr;
        }
        if (!lockExclusively(fd)) {
            bool held = errno == EACCES || errno == EAGAIN;
            close(fd);
            errno = held ? EBUSY : errno;
            return nullptr;
        }
        struct stat current {};
        if (lstat(name.c_str(), &current) != 0 || !sameFile(opened, current)) {
            close(fd);
            continue;
        }
        return std::unique_ptr<LockCompanion>(new LockCompanion(fd, name));
    }
    errno = EBUSY;
    return nullptr;
}

LockCompanion::~LockCompanion()
{
    struct stat mine {};
    struct stat current {};
    if (fstat(mFd, &mine) == 0 && lstat(mName.c_str(), &current) == 0 && sameFile(mine, current))
        unlink(mName.c_str());
    close(mFd);
}

} // namespace hx::io
