#include "system_info/SystemInfoServerServiceImpl.h"

#include "system_info/NotImplementedAnswer.h"

namespace service {

SystemInfoServerService::Stop SystemInfoServerServiceImpl::gatherSystemInformation(const Gathered&,
                                                                                     const Failure& failure)
{
    postNotImplemented(*this, failure);
    return Stop();
}

} // namespace service
