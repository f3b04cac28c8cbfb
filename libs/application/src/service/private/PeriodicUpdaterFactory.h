#pragma once
// Keeps one periodic updater per accepted version range and component role in the local
// repository, so that every part of the module asking for the same range and role gets the
// same object: made, configured and started on the first request, then found under its name
// ("PeriodicUpdater_" highest "_" lowest "_" role). The connected domain-object repository
// owns one; used on the repository's thread, answers at once.

#include "domainmodel/computer/PeriodicUpdater.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::service {

class DO_Repository;

class PeriodicUpdaterFactory : public hx::smart_ptr::Obj {
public:
    using VersionRange = dm::PeriodicUpdater::VersionRange;

    explicit PeriodicUpdaterFactory(DO_Repository* objects) : mObjects(objects) {}

    // Empty when the repository has no creator for "PeriodicUpdater".
    SmartPtr<dm::PeriodicUpdater> instance(const VersionRange& range, melko::COMPONENT_ROLE role);
    // Newer builds of this module's major version, for the setup role of its role.
    SmartPtr<dm::PeriodicUpdater> instanceWithCurrentProperties();
    static std::string createObjName(const VersionRange& range, melko::COMPONENT_ROLE role);

private:
    DO_Repository* mObjects;
};

} // namespace application::service
