#pragma once
// Showing system information on Linux: there is no viewer for a report, so every request
// fails with melko_NotImplemented on the service's own thread, after the call has returned.

#include "system_info/SystemInfoClientService.h"

namespace service {

class SystemInfoClientServiceImpl : public SystemInfoClientService {
public:
    // Keeps nothing: there is no viewer to start.
    void set(const ProcessFactory&) override {}
    void showSystemInfo(const std::string& report, const Failure& failure) override;
};

} // namespace service
