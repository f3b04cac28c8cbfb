#pragma once
// Collects the system information of this computer for a peer. A gathering ends with exactly
// one of its two callbacks; the stop function it hands back ends a gathering still running (an
// empty one when there is nothing to stop). Looked up as "SystemInfoServerService".

#include "ErrorID.h"
#include "service/Service.h"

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

    virtual Stop gatherSystemInformation(const Gathered& gathered, const Failure& failure) = 0;
};

} // namespace service
