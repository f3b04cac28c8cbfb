#include "system_info/NotImplementedAnswer.h"

#include "delegate/QueuedCalls.h"
#include "service/Service.h"
#include "threading/Threads.h"

namespace service {

void postNotImplemented(const Service& service, const boost::function<void(hx::ErrorID)>& failure)
{
    hx::threading::ThreadObj* home = service.hx::SingleThreadPolicy::ownerThread();
    if (failure.empty() || !home)
        return;
    home->post(hx::delegate::makeFunctorBox([failure] { failure(hx::melko_NotImplemented); }));
}

} // namespace service
