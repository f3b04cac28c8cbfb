#include "domainmodel/log/SessionLogIndexFile.h"

#include "io/unix/FileRoom.h"
#include "io/unix/ReopenableFile.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace application::dm {

SessionLogIndexFile::SessionLogIndexFile(std::string path) : mPath(std::move(path)) {}

// Closing the descriptor releases the lock.
SessionLogIndexFile::~SessionLogIndexFile()
{
    if (mFd >= 0)
        ::close(mFd);
}

// The base folder may be one that other users write to: a link at the index's name is neither
// followed nor made a file, and a pipe there is not taken. It is opened again at once and by
// every later session, so it stays its owner's to read and write.
hx::ErrorID SessionLogIndexFile::open()
{
    if (::access(mPath.c_str(), F_OK) != 0) {
        const int created = hx::io::openReopenableFile(mPath, O_WRONLY | O_CREAT, 0644);
        if (created < 0)
            return hx::hx_CouldNotCreateFile;
        ::close(created);
    }
    mFd = hx::io::openReopenableFile(mPath, O_RDWR, 0);
    return mFd < 0 ? hx::hx_CouldNotReadFile : hx::NoError;
}

// A signal that interrupts the attempt leaves the lock to the next one.
SessionLogIndexFile::Lock SessionLogIndexFile::tryLock()
{
    if (::flock(mFd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK || errno == EINTR ? Lock::HeldElsewhere : Lock::Failed;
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

// A longer text gets its room first: the new text differs from the old one first where the
// old one closes its root, so a write that ran out of room past the old end would leave an
// index without its closing tag, which no later session could add to.
bool SessionLogIndexFile::replace(const std::string& text) const
{
    if (!hx::io::reserveRoom(mFd, text.size()))
        return false;
    const char* data = text.data();
    std::size_t left = text.size();
    for (off_t offset = 0; left > 0;) {
        const ssize_t written = ::pwrite(mFd, data, left, offset);
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
        offset += written;
    }
    return ::ftruncate(mFd, static_cast<off_t>(text.size())) == 0;
}

} // namespace application::dm
