/*
 * Both writeAll forms end in one write loop and succeed when its count equals the length, so an
 * empty text succeeds without a write.
 */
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
    return writeAsFarAsPossible(fd, data, length) == length;
}

std::size_t writeAsFarAsPossible(int fd, const char* data, std::size_t length)
{
    std::size_t written = 0;
    while (written < length) {
        // After 4 of 10 bytes, the next call starts at data + 4 and asks for 6.
        const ssize_t n = ::write(fd, data + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    return written;
}

} // namespace hx::io
