#include "domainmodel/computer/impl/LinuxIODeviceLayer.h"

#include "unix/basic_service_unix.h"

namespace application::dm {

void LinuxIODeviceLayer::switchMonitorOff()
{
    hx::basic_service::SwitchMonitorOff();
}

void LinuxIODeviceLayer::switchMonitorOn()
{
    hx::basic_service::SwitchMonitorOn();
}

uint32_t LinuxIODeviceLayer::inputDesktopOfCurrentSession() const
{
    return mOS ? mOS->inputDesktopOfCurrentSession() : ::service::OS_AbstractionService::cNormalDesktop;
}

} // namespace application::dm
