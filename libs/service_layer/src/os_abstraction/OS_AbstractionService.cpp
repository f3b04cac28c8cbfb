#include "os_abstraction/OS_AbstractionService.h"

#include "delegate/QueuedCalls.h"

namespace service {

std::atomic<OS_AbstractionService*> gOS_AbstractionServiceInstance{nullptr};

namespace {

hx::ErrorID osRefuse(const OS_AbstractionService::Failure& failure, hx::ErrorID error)
{
    if (!failure.empty())
        failure(error);
    return error;
}

} // namespace

void OS_AbstractionService::onCreationDone()
{
    Service::onCreationDone();
    gOS_AbstractionServiceInstance = this;
}

void OS_AbstractionService::onShutdownBegin()
{
    OS_AbstractionService* self = this;
    gOS_AbstractionServiceInstance.compare_exchange_strong(self, nullptr);
    Service::onShutdownBegin();
}

hx::ErrorID OS_AbstractionService::tryInjectCtrlAltDel()
{
    const SmartPtr<OS_AbstractionService> instance(gOS_AbstractionServiceInstance.load());
    if (!instance)
        return hx::hx_NotInitialized;
    if (instance->isOwnerThread())
        return instance->injectCtrlAltDel(Success(), Failure());
    hx::threading::ThreadObj* owner = instance->hx::SingleThreadPolicy::ownerThread();
    const auto call = hx::delegate::makeFunctorBox([instance] { instance->injectCtrlAltDel(Success(), Failure()); });
    if (!owner || !owner->post(call).second)
        return hx::hx_NotInitialized;
    return hx::hx_AsyncExec;
}

hx::ErrorID OS_AbstractionService::logOffUser(const Success&, const Failure& failure)
{
    return osRefuse(failure, hx::hx_NotInitialized);
}

hx::ErrorID OS_AbstractionService::rebootComputer(const std::string&, unsigned int, const Success&,
                                                  const Failure& failure)
{
    return osRefuse(failure, hx::hx_NotInitialized);
}

hx::ErrorID OS_AbstractionService::injectCtrlAltDel(const Success&, const Failure& failure)
{
    return osRefuse(failure, hx::melko_NotImplemented);
}

} // namespace service
