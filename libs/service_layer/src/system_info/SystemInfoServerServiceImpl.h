#pragma once
// System information on Linux: the collector exists only for another operating system, so
// every gathering fails with melko_NotImplemented on the service's own thread, after the call
// has returned, and hands back an empty stop function.

#include "system_info/SystemInfoServerService.h"

namespace service {

class SystemInfoServerServiceImpl : public SystemInfoServerService {
public:
    // Keeps nothing: there is no collector to start.
    void set(const ProcessFactory&) override {}
    Stop gatherSystemInformation(const Gathered& gathered, const Failure& failure) override;
};

} // namespace service
