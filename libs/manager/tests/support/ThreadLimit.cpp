/*
 * Turns root into nobody and lowers the soft process limit, with mTaken recording whether lift()
 * has one to restore.
 */
#include "support/ThreadLimit.h"

#include <grp.h>
#include <unistd.h>

namespace test_support {

bool bindToTheProcessLimit()
{
    constexpr uid_t kNobody = 65534;
    if (geteuid() != 0)
        return true;
    // The user changes last: once setuid has given up root, setgroups and setgid would fail.
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

NoNewThreads::NoNewThreads()
{
    if (getrlimit(RLIMIT_NPROC, &mBefore) != 0)
        return;
    const rlimit none{0, mBefore.rlim_max};
    mTaken = setrlimit(RLIMIT_NPROC, &none) == 0;
}

void NoNewThreads::lift()
{
    if (mTaken)
        setrlimit(RLIMIT_NPROC, &mBefore);
    mTaken = false;
}

} // namespace test_support
