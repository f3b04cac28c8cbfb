#include "domainmodel/resource/LocalWindowsSessionResource.h"

#include "service/DO_Repository.h"

namespace application::dm {

void LocalWindowsSessionResource::onCreationDone()
{
    DomainObject::onCreationDone();
    if (objectRepository())
        mResource = objectRepository()->createDistributed<WindowsSessionResource>();
}

} // namespace application::dm
