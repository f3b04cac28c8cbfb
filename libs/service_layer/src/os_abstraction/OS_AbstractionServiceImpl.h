#pragma once
// The OS service of a POSIX system: gethostname and getpid.

#include "os_abstraction/OS_AbstractionService.h"

namespace service {

class OS_AbstractionServiceImpl : public OS_AbstractionService {
public:
    // The host name; "localhost" when the system names none.
    std::string hostName() const override;
    uint32_t currentProcessId() const override;
};

} // namespace service
