#include "service/DomainObjectCreator.h"

namespace application::service {

SmartPtr<dm::DomainObject> DomainObjectCreator::create(const std::string& typeWord) const
{
    auto found = creators.find(typeWord);
    return found == creators.end() ? SmartPtr<dm::DomainObject>() : found->second->create();
}

} // namespace application::service
