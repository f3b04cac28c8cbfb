#include "domainmodel/computer/SetupVersionCheck.h"

#include "domainmodel/ProductVersion.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"

namespace application::dm {

hx::ErrorID refuseSetupOlderThanModule(application::service::DO_Repository* objects,
                                       const ::service::IUpdateComponent::EntryPoint& setup)
{
    // A setup that does not name its own version could be any older one.
    if (!setup.version.isPrecise()) {
        hx::FullLog(hx::LogError) << "refused to run the setup " << setup.entry << " without a precise version ("
                                  << setup.version << ")";
        return hx::dm_UnsupportedVersionUsed;
    }
    const SmartPtr<ProductVersion> running = objects ? objects->instanceOfProductVersion() : SmartPtr<ProductVersion>();
    if (!running || !running->fullVersion().isValid() || !setup.version.less(running->fullVersion()))
        return hx::NoError;
    hx::FullLog(hx::LogError) << "refused to run the setup " << setup.entry << " of version " << setup.version
                              << ", older than the running " << running->fullVersion();
    return hx::dm_UnsupportedVersionUsed;
}

} // namespace application::dm
