/*
 * Collects a descriptor's bytes in blocks of up to 8192.
 */
#include "io/unix/ReadAll.h"

#include <cerrno>
#include <unistd.h>

namespace hx::io {

bool readAll(int fd, std::string& text)
{
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of input; after a failure, text keeps what was already appended.
        if (got <= 0)
            return got == 0;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace hx::io
