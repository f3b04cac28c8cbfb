#include "domainmodel/computer/SetupVersionCheck.h"

#include "domainmodel/ProductVersion.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"

namespace application::dm {

hx::ErrorID refuseSetupOlderThanModule(application::service::DO_Repository* objects,
                                       const ::service::IUpdateComponent::EntryPoint& setup)
{
    const SmartPtr<ProductVersion> running = objects ? objects->instanceOfProductVersion() : SmartPtr<ProductVersion>();
    if (!running || !running->fullVersion().isValid() || setup.version.isAny() || !setup.version.less(running->fullVersion()))
        return hx::NoError;
    hx::FullLog(hx::LogError) << "refused to run the setup " << setup.entry << " of version " << setup.version
                              << ", older than the running " << running->fullVersion();
    return hx::dm_UnsupportedVersionUsed;
}

} // namespace application::dm
