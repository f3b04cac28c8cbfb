#pragma once
// The one check downloaded setups pass before they run: a setup whose version is below the
// running module's, the wildcard "*" or not valid is refused (no setup description is signed,
// so an older one could be pushed to undo fixes). Used by the update search and the
// installer on their thread.

#include "ErrorID.h"
#include "service/private/UpdateService.h"

namespace application::service {
class DO_Repository;
}

namespace application::dm {

// 0; or, for a version that is not precise or is below the running module's (its
// ProductVersion in the repository), one log line and dm_UnsupportedVersionUsed.
hx::ErrorID refuseSetupOlderThanModule(application::service::DO_Repository* objects,
                                       const ::service::IUpdateComponent::EntryPoint& setup);

} // namespace application::dm
