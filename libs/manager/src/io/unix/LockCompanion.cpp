#include "io/unix/LockCompanion.h"

#include <cerrno>
#include <dirent.h>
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

constexpr char kLockSuffix[] = ".lock";

// Called with the companion's lock held: another holder may have deleted the name meanwhile
// and made a new companion under it, which is his.
void unlinkIfStillNamed(int fd, const std::string& name)
{
    struct stat mine {};
    struct stat current {};
    if (fstat(fd, &mine) == 0 && lstat(name.c_str(), &current) == 0 && sameFile(mine, current))
        unlink(name.c_str());
}

// Taking the lock succeeds only when no holder is alive. A process that opened the companion
// and waits to lock it finds the name gone once it has the lock and starts over, as after a
// releasing holder.
void removeIfAbandoned(const std::string& name)
{
    struct stat named {};
    // Looked at before it is opened, so that no device or pipe is ever opened.
    if (lstat(name.c_str(), &named) != 0 || !isTrusted(named))
        return;
    const int fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && sameFile(named, opened) && lockExclusively(fd))
        unlinkIfStillNamed(fd, name);
    close(fd);
}

bool hasCompanionEnd(const std::string& name, const std::string& companionEnd)
{
    return name.size() >= companionEnd.size() &&
           name.compare(name.size() - companionEnd.size(), companionEnd.size(), companionEnd) == 0;
}

} // namespace

std::unique_ptr<LockCompanion> LockCompanion::acquire(const std::string& fileName)
{
    const std::string name = fileName + kLockSuffix;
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
    unlinkIfStillNamed(mFd, mName);
    close(mFd);
}

void LockCompanion::removeAbandoned(const std::string& folder, const std::string& fileSuffix)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::string companionEnd = fileSuffix + kLockSuffix;
    while (const dirent* entry = readdir(dir))
        if (hasCompanionEnd(entry->d_name, companionEnd))
            removeIfAbandoned(folder + "/" + entry->d_name);
    closedir(dir);
}

} // namespace hx::io
