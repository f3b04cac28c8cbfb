#pragma once
// Shows a system-information report that a peer gathered. Showing reports failures only.
// Looked up as "SystemInfoClientService".

#include "ErrorID.h"
#include "service/Service.h"
#include "system_info/ProcessFactory.h"

#include <boost/function.hpp>

#include <string>

namespace service {

class SystemInfoClientService : public Service {
public:
    static constexpr const char* cTypeName = "SystemInfoClientService";
    using Failure = boost::function<void(hx::ErrorID)>;

    // The maker of the child processes a viewer runs.
    virtual void set(const ProcessFactory& factory) = 0;
    virtual void showSystemInfo(const std::string& report, const Failure& failure) = 0;
};

} // namespace service
