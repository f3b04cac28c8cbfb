#include "startup/Applet/DM_AccessTools.h"

#include "service/DO_Repository.h"

namespace application {

::service::ServiceRepository* DM_AccessTools::services() const
{
    return mObjects ? mObjects->services() : nullptr;
}

} // namespace application
