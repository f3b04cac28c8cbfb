/*
 * Uses up the process's descriptors by lowering the soft limit and filling the gaps with dup until
 * it fails; giveBack undoes both.
 */
#include "support/DescriptorLimit.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace test_support {
namespace {

int highestOpen()
{
    int highest = STDERR_FILENO;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                highest = std::max(highest, std::atoi(entry->d_name));
        ::closedir(dir);
    }
    return highest;
}

} // namespace

NoDescriptorsLeft::NoDescriptorsLeft()
{
    ::getrlimit(RLIMIT_NOFILE, &mLimit);
    // The limit is one above the highest number allowed: with 7 the highest open, it becomes 8.
    const rlimit lowered{static_cast<rlim_t>(highestOpen() + 1), mLimit.rlim_max};
    mLowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    for (int copy; (copy = ::dup(STDERR_FILENO)) >= 0;)
        mCopies.push_back(copy);
}

void NoDescriptorsLeft::giveBack()
{
    for (int copy : mCopies)
        ::close(copy);
    mCopies.clear();
    if (mLowered)
        ::setrlimit(RLIMIT_NOFILE, &mLimit);
    // Keeps the destructor from setting the limit again after an early giveBack.
    mLowered = false;
}

} // namespace test_support
