#include "domainmodel/config/Configuration.h"

namespace application::dm {

void Configuration::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits<1>::onShutdownBegin();
}

} // namespace application::dm
