#include "io/unix/WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace hx::io {

bool writeAll(int fd, const std::string& text)
{
    return writeAll(fd, text.data(), text.size());
}

bool writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool replaceWithText(const std::string& path, const std::string& text, mode_t mode)
{
    std::vector<char> name(path.begin(), path.end());
    name.insert(name.end(), {'.', 'X', 'X', 'X', 'X', 'X', 'X', '\0'});
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600 until it is whole
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(name.data(), path.c_str()) == 0)
        return true;
    ::unlink(name.data());
    return false;
}

} // namespace hx::io
