#pragma once
// The IO-device policy through a device layer (the platform's, or a test's): the state read
// back before the first apply is what tryRestore realises again, so a second apply changes the
// devices but keeps that saved state. While the monitor must stay dark a 1000 ms timer switches
// it off again, as a mouse or key press could have woken it. Only wallpaper and effects can be
// read back, so restoring always ends with input and monitor on. Main thread only.

#include "delegate/CallBack.h"
#include "domainmodel/computer/ComputerIODevices.h"
#include "domainmodel/computer/impl/IODeviceLayer.h"
#include "time/PeriodicTimer.h"

#include <memory>

namespace application::dm {

class ComputerIODevicesImpl : public ComputerIODevices, public hx::delegate::CallBack {
public:
    static constexpr unsigned int cMonitorRefreshMs = 1000;

    // The platform's device layer, made at creation.
    ComputerIODevicesImpl() = default;
    explicit ComputerIODevicesImpl(std::unique_ptr<IODeviceLayer> layer) : mLayer(std::move(layer)) {}

    void apply(ComputerIODevicesPolicy policy) override;
    void tryRestore() override;

    void onCreationDone() override;
    // Restores first, so the devices never stay blocked after the process.
    void onShutdownBegin() override;

    bool isMonitorOn() const { return mMonitorOn; }
    bool isRefreshingMonitor() const { return mRefreshTimer.isRunning(); }

private:
    // Wallpaper and effects as they are now, on top of IODevicesDefault.
    ComputerIODevicesPolicy realized() const;
    void realize(ComputerIODevicesPolicy policy);
    void switchKeyboardAndMouseOff();
    void switchKeyboardAndMouseOn();
    void switchMonitorOff();
    void switchMonitorOn();
    void refreshMonitorState();
    void periodicRefreshViewState();

    std::unique_ptr<IODeviceLayer> mLayer;
    bool mMonitorOn = true;
    hx::time::PeriodicTimer mRefreshTimer;
    ComputerIODevicesPolicy mSavedPolicy = IODevicesDefault;
    bool mApplied = false;
};

} // namespace application::dm
