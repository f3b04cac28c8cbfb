#include "domainmodel/log/SessionLogIndexFile.h"

#include "io/unix/LockCompanion.h"
#include "io/unix/RegularFile.h"
#include "io/unix/SyncFolder.h"
#include "io/unix/WriteAll.h"

#include <fcntl.h>
#include <cerrno>
#include <cstdlib>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace application::dm {

namespace {

// Readers of the index (the supporter's tools among them) find it with the mode and the owner
// it had.
bool takeModeAndOwner(int fd, const struct stat& index)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0 || ::fchmod(fd, index.st_mode & 07777) != 0)
        return false;
    return (made.st_uid == index.st_uid && made.st_gid == index.st_gid) ||
           ::fchown(fd, index.st_uid, index.st_gid) == 0;
}

} // namespace

SessionLogIndexFile::SessionLogIndexFile(std::string path) : mPath(std::move(path)) {}

// Closing the descriptor and the companion releases the locks.
SessionLogIndexFile::~SessionLogIndexFile()
{
    if (mFd >= 0)
        ::close(mFd);
}

// The base folder may be one that other users write to: a link at the index's name is neither
// followed nor made a file, and a pipe there is not taken.
hx::ErrorID SessionLogIndexFile::open()
{
    if (::access(mPath.c_str(), F_OK) != 0) {
        const int created = hx::io::openRegularFile(mPath, O_WRONLY | O_CREAT, 0644);
        if (created < 0)
            return hx::hx_CouldNotCreateFile;
        ::close(created);
    }
    const int opened = hx::io::openRegularFile(mPath, O_RDWR, 0);
    if (opened < 0)
        return hx::hx_CouldNotReadFile;
    ::close(opened);
    return hx::NoError;
}

// The index is opened only under the companion's lock: one opened before may have been replaced
// by another holder meanwhile. Its own lock is taken too, which is the one processes that
// rewrite it in place keep to.
SessionLogIndexFile::Lock SessionLogIndexFile::tryLock()
{
    mLock = hx::io::LockCompanion::acquire(mPath);
    if (!mLock)
        return errno == EBUSY ? Lock::HeldElsewhere : Lock::Failed;
    mFd = hx::io::openRegularFile(mPath, O_RDONLY | O_CREAT, 0644);
    if (mFd >= 0 && ::flock(mFd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    // A signal that interrupts the attempt leaves the lock to the next one.
    const Lock result = mFd >= 0 && (errno == EWOULDBLOCK || errno == EINTR) ? Lock::HeldElsewhere : Lock::Failed;
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mLock.reset();
    return result;
}

bool SessionLogIndexFile::read(std::string& text) const
{
    text.clear();
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(mFd, buffer, sizeof buffer, offset);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

// The new text goes into a file of its own beside the index, synced before it takes the name,
// so the old text is never written over: a full disk or a file-size limit fails the write of
// the new file, and a power loss leaves one of the two whole. The folder is synced for the new
// name to last; the rename is made either way, so that failing to sync it is no failed write.
bool SessionLogIndexFile::replace(const std::string& text) const
{
    struct stat index {};
    if (::fstat(mFd, &index) != 0)
        return false;
    const std::string pattern = mPath + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = takeModeAndOwner(fd, index) && hx::io::writeAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(name.data(), mPath.c_str()) == 0) {
        hx::io::syncFolderOf(mPath);
        return true;
    }
    ::unlink(name.data());
    return false;
}

} // namespace application::dm
