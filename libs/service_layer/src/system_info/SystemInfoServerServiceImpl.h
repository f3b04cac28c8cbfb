#pragma once
// System information on Linux: the collector exists only for another operating system, so every
// gathering fails with melko_NotImplemented, queued on the calling thread so that the failure
// never arrives inside the call.

#include "system_info/SystemInfoServerService.h"

namespace service {

class SystemInfoServerServiceImpl : public SystemInfoServerService {
public:
    Stop gatherSystemInformation(const Gathered& gathered, const Failure& failure) override;
};

} // namespace service
