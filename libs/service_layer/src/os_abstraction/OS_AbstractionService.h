#pragma once
// The operating system as the services see it; of it only the host name and the process id
// exist so far (the RPC service builds its home root name from them).

#include "service/Service.h"

#include <cstdint>
#include <string>

namespace service {

class OS_AbstractionService : public Service {
public:
    static constexpr const char* cTypeName = "OS_AbstractionService";

    virtual std::string hostName() const = 0;
    virtual uint32_t currentProcessId() const = 0;
};

} // namespace service
