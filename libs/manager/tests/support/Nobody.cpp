#include "support/Nobody.h"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace test_support {

bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(cNobody) == 0 && ::setuid(cNobody) == 0 &&
           ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

} // namespace test_support
