#include "domainmodel/values/ProductRole.h"

namespace application::dm {

melko::COMPONENT_ROLE ProductRole::setupRole() const
{
    return melko::setupRoleFromProductRole(mRole);
}

bool ProductRole::isInteractiveMode() const
{
    return mPrivilege == quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE ||
           mPrivilege == quvenal::STARTED_BY_USER_AS_INTERACTIVE;
}

} // namespace application::dm
