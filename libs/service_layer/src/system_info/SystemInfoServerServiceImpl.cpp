#include "system_info/SystemInfoServerServiceImpl.h"

#include "threading/Posting.h"

namespace service {

SystemInfoServerService::Stop SystemInfoServerServiceImpl::gatherSystemInformation(const Gathered&,
                                                                                     const Failure& failure)
{
    if (!failure.empty())
        hx::threading::post2current(hx::delegate::makeFunctorBox([failure] { failure(hx::melko_NotImplemented); }));
    return Stop();
}

} // namespace service
