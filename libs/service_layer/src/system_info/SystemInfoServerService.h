#pragma once
// Collects the system information of this computer for a peer. A gathering ends with exactly
// one of its two callbacks, on the service's own thread; the stop function it hands back ends
// a gathering still running (an empty one when there is nothing to stop). Looked up as
// "SystemInfoServerService".

#include "ErrorID.h"
#include "service/Service.h"
#include "system_info/ProcessFactory.h"

#include <boost/function.hpp>

namespace hx::mem {
class MemoryAtomList;
}

namespace service {

class SystemInfoServerService : public Service {
public:
    static constexpr const char* cTypeName = "SystemInfoServerService";
    using Gathered = boost::function<void(const hx::mem::MemoryAtomList&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Stop = boost::function<void()>;

    // The maker of the child processes a collector runs.
    virtual void set(const ProcessFactory& factory) = 0;
    virtual Stop gatherSystemInformation(const Gathered& gathered, const Failure& failure) = 0;
};

} // namespace service
