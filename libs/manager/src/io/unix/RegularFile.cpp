#include "io/unix/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

// Opened without waiting, so that a pipe nobody reads from does not hold the caller; the file
// is then looked at through its descriptor, not its name, which may change meanwhile.
int openRegularFile(const std::string& name, int flags, mode_t mode)
{
    const int fd = ::open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    errno = EINVAL;
    return -1;
}

} // namespace hx::io
