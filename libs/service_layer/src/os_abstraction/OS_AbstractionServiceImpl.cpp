#include "os_abstraction/OS_AbstractionServiceImpl.h"

#include <climits>
#include <unistd.h>

namespace service {

std::string OS_AbstractionServiceImpl::hostName() const
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0)
        return "localhost";
    return name;
}

uint32_t OS_AbstractionServiceImpl::currentProcessId() const
{
    return static_cast<uint32_t>(getpid());
}

} // namespace service
