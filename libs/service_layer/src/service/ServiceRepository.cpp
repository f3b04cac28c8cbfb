#include "service/ServiceRepository.h"

#include "service/NetworkConnectionService.h"

namespace service {

// The network connection goes last: the others reach the server through it, and what they
// still send as they end, such as the refusal a client gives as it ends, must leave first.
ServiceRepository::~ServiceRepository()
{
    for (auto& entry : mServices)
        if (entry.first != NetworkConnectionService::cTypeName)
            entry.second->onShutdownBegin();
    if (const SmartPtr<Service> network = get(NetworkConnectionService::cTypeName))
        network->onShutdownBegin();
    mCreators.clear();
    mConfigurators.clear();
    mServices.clear();
}

void ServiceRepository::registerType(const std::string& name, const SmartPtr<Service>& service)
{
    if (service)
        mServices.emplace(name, service);
}

SmartPtr<Service> ServiceRepository::instance(const std::string& name)
{
    auto found = mServices.find(name);
    if (found != mServices.end())
        return found->second;
    registerType(name, create(name));
    return get(name);
}

SmartPtr<Service> ServiceRepository::create(const std::string& name)
{
    auto creator = mCreators.find(name);
    if (creator == mCreators.end())
        return {};
    SmartPtr<Service> service;
    creator->second(&service);
    if (!service)
        return {};
    service->setRepository(this);
    auto configure = mConfigurators.find(name);
    if (configure != mConfigurators.end() && configure->second)
        configure->second(service.get());
    service->onCreationDone();
    return service;
}

SmartPtr<Service> ServiceRepository::get(const std::string& name) const
{
    auto found = mServices.find(name);
    return found == mServices.end() ? SmartPtr<Service>() : found->second;
}

} // namespace service
