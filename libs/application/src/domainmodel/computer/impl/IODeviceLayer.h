#pragma once
// The device steps the IO-device policy carries out, one call each, so that a platform can
// fill them in and a test can record them. Main thread only.

#include <cstdint>

namespace application::dm {

class IODeviceLayer {
public:
    // The channels whose local input is blocked.
    static constexpr uint32_t cNoInputChannels = 0;
    static constexpr uint32_t cKeyboardAndMouse = 3;

    virtual ~IODeviceLayer() = default;

    virtual void setSupressedInputChannels(uint32_t channels) = 0;
    virtual void switchMonitorOff() = 0;
    virtual void switchMonitorOn() = 0;
    // 2 while the session's normal desktop takes the input.
    virtual uint32_t inputDesktopOfCurrentSession() const = 0;
    virtual bool isWallpaperEnabled() const = 0;
    virtual void enableWallpaper() = 0;
    virtual void disableWallpaper() = 0;
    virtual bool areEffectsEnabled() const = 0;
    virtual void enableEffects() = 0;
    virtual void disableEffects() = 0;
};

} // namespace application::dm
