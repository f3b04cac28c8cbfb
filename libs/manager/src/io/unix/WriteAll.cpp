#include "io/unix/WriteAll.h"

#include <unistd.h>

#include <cerrno>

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

} // namespace hx::io
