#include "domainmodel/user/User.h"

namespace application::dm {

void User::onCreationDone()
{
    DistributedDO_Base::onCreationDone();
}

void User::onShutdownBegin()
{
    DistributedDO_Base::onShutdownBegin();
    disconnect_all();
}

} // namespace application::dm
