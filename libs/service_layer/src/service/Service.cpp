#include "service/Service.h"

#include "service/ServiceRepository.h"

namespace service {

Service::~Service()
{
    disconnect_all();
}

void Service::onCreationDone()
{
    mCreationDone = true;
}

void Service::onShutdownBegin()
{
    mShutdownBegun = true;
}

SmartPtr<Service> Service::instance(const std::string& name) const
{
    return mRepository ? mRepository->instance(name) : SmartPtr<Service>();
}

} // namespace service
