#include "tools/OsRandom.h"

#include <cerrno>
#include <system_error>
#include <sys/random.h>

namespace hx::OsRandom {

void fill(void* buffer, size_t n)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
}

uint32_t below(uint32_t bound)
{
    if (bound <= 1)
        return 0;
    // Values at or above the largest multiple of bound are drawn again.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    uint32_t value = 0;
    do {
        fill(&value, sizeof value);
    } while (value >= limit);
    return value % bound;
}

} // namespace hx::OsRandom
