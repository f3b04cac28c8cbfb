#pragma once
// The device steps on this platform: the desktop offers no way to block local input, switch
// the monitor or turn effects off for a supporter, so those steps do nothing and effects read
// as enabled; the wallpaper switch only keeps its flag, so that restoring reads back what an
// apply set. The flag and the input desktop belong to the operating-system abstraction; without
// one the layer keeps the flag itself. Main thread only.

#include "domainmodel/computer/impl/IODeviceLayer.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "smart_ptr/SmartPtr.h"

namespace application::dm {

class LinuxIODeviceLayer : public IODeviceLayer {
public:
    // Without an operating-system abstraction the normal desktop counts as the input desktop.
    explicit LinuxIODeviceLayer(const SmartPtr<::service::OS_AbstractionService>& os) : mOS(os) {}

    void setSupressedInputChannels(uint32_t) override {}
    void switchMonitorOff() override;
    void switchMonitorOn() override;
    uint32_t inputDesktopOfCurrentSession() const override;
    bool isWallpaperEnabled() const override;
    void enableWallpaper() override;
    void disableWallpaper() override;
    bool areEffectsEnabled() const override { return true; }
    void enableEffects() override {}
    void disableEffects() override {}

private:
    SmartPtr<::service::OS_AbstractionService> mOS;
    bool mWallpaperEnabled = true;
};

} // namespace application::dm
