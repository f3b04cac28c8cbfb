#include "service/private/SupporterConfigFactory.h"

#include "auth/SupporterRole.h"
#include "domainmodel/user/SupporterConfigCloud.h"
#include "domainmodel/user/SupporterConfigLocal.h"

namespace application::service {

SmartPtr<SupporterConfigFactory> SupporterConfigFactory::create(DO_Repository* objects)
{
    return SmartPtr<SupporterConfigFactory>(new SupporterConfigFactory(objects));
}

SmartPtr<dm::SupporterConfig> SupporterConfigFactory::createSupporterConfig(
    const SmartPtr<::service::SupporterDescriptionValue>& description, const std::string& logonPath) const
{
    if (description && description->roles != ::service::localAdmin)
        return SmartPtr<dm::SupporterConfig>(new dm::SupporterConfigCloud(description));
    return SmartPtr<dm::SupporterConfig>(new dm::SupporterConfigLocal(*mObjects, logonPath));
}

} // namespace application::service
