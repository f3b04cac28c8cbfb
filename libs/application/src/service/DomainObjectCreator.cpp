#include "service/DomainObjectCreator.h"

#include "log/FullLog.h"

namespace application::service {

SmartPtr<dm::DomainObject> DomainObjectCreator::create(const std::string& typeWord) const
{
    auto found = creators.find(typeWord);
    if (found == creators.end()) {
        hx::FullLog(hx::LogWarning) << "no domain class for the type word " << typeWord << " in this repository";
        return {};
    }
    return found->second->create();
}

} // namespace application::service
