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

bool LinuxIODeviceLayer::isWallpaperEnabled() const
{
    return mOS ? mOS->isWallpaperEnabled() : mWallpaperEnabled;
}

void LinuxIODeviceLayer::enableWallpaper()
{
    if (mOS)
        mOS->enableWallpaper();
    else
        mWallpaperEnabled = true;
}

void LinuxIODeviceLayer::disableWallpaper()
{
    if (mOS)
        mOS->disableWallpaper();
    else
        mWallpaperEnabled = false;
}

uint32_t LinuxIODeviceLayer::inputDesktopOfCurrentSession() const
{
    return mOS ? mOS->inputDesktopOfCurrentSession() : ::service::OS_AbstractionService::cNormalDesktop;
}

} // namespace application::dm
