#include "service/private/PeriodicUpdaterFactory.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/values/ProductRole.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"

#include <sstream>

namespace application::service {

std::string PeriodicUpdaterFactory::createObjName(const VersionRange& range, melko::COMPONENT_ROLE role)
{
    std::ostringstream name;
    name << "PeriodicUpdater_" << range.first.asString() << "_" << range.second.asString() << "_" << role;
    return name.str();
}

SmartPtr<dm::PeriodicUpdater> PeriodicUpdaterFactory::instance(const VersionRange& range, melko::COMPONENT_ROLE role)
{
    const std::string name = createObjName(range, role);
    if (SmartPtr<dm::DomainObject> found = mObjects->localRepository().find(name))
        return SmartPtr<dm::PeriodicUpdater>(dynamic_cast<dm::PeriodicUpdater*>(found.get()));
    SmartPtr<dm::PeriodicUpdater> updater = mObjects->createLocal_w_Name<dm::PeriodicUpdater>(name, range, role);
    if (updater)
        mObjects->localRepository().add(updater);
    return updater;
}

SmartPtr<dm::PeriodicUpdater> PeriodicUpdaterFactory::instanceWithCurrentProperties()
{
    SmartPtr<dm::ProductVersion> product = mObjects->instanceOfProductVersion();
    SmartPtr<dm::ProductRole> productRole = mObjects->findLocal<dm::ProductRole>();
    const melko::VersionInfo running = product ? product->fullVersion() : melko::VersionInfo();
    melko::VersionInfo lowest = running;
    lowest.set(3, static_cast<unsigned>(running.part(3) + 1));
    const melko::VersionInfo highest(running.part(0), 100000, 100000, 100000);
    const melko::COMPONENT_ROLE role =
        melko::setupRoleFromProductRole(productRole ? productRole->role() : melko::roleUndefined);
    return instance({highest, lowest}, role);
}

} // namespace application::service
