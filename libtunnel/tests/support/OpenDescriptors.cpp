#include "support/OpenDescriptors.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tx::test {

std::set<int> openDescriptors()
{
    std::set<int> open;
    for (int descriptor = 0; descriptor < 1000; ++descriptor)
        if (::fcntl(descriptor, F_GETFD) != -1)
            open.insert(descriptor);
    return open;
}

OpenedSince openedSince(const std::set<int>& before)
{
    OpenedSince opened;
    for (const int descriptor : openDescriptors()) {
        if (before.count(descriptor))
            continue;
        struct stat seen {};
        if (::fstat(descriptor, &seen) == 0 && S_ISSOCK(seen.st_mode))
            ++opened.sockets;
        if (!(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC))
            opened.inherited.push_back(descriptor);
    }
    return opened;
}

} // namespace tx::test
