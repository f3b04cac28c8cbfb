#pragma once
// A program started with a standard stream closed hands that stream's number to the first
// descriptor it opens (a lock file, a socket, a signal descriptor), so that whatever it, a
// library or a child writes to the stream lands there. Header only, for the helper programs
// that link no library of the product.

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hx::io {

// Puts /dev/null on each of the standard streams that is closed. To be called first in main,
// before anything else opens a descriptor.
inline void openClosedStandardStreams()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The streams below are open by now, so the lowest free number, the one open takes, is
        // this stream's.
        ::open("/dev/null", O_RDWR);
    }
}

} // namespace hx::io
