#include "domainmodel/computer/impl/ComputerIODevicesImpl.h"

#include "delegate/Signals.h"
#include "domainmodel/computer/impl/LinuxIODeviceLayer.h"
#include "log/FullLog.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"

namespace application::dm {

void ComputerIODevicesImpl::onCreationDone()
{
    if (!mLayer) {
        ::service::ServiceRepository* services = serviceRepository();
        mLayer = std::make_unique<LinuxIODeviceLayer>(
            services ? services->instance<::service::OS_AbstractionService>()
                     : SmartPtr<::service::OS_AbstractionService>());
    }
    ComputerIODevices::onCreationDone();
}

void ComputerIODevicesImpl::onShutdownBegin()
{
    tryRestore();
    disconnect_all();
    ComputerIODevices::onShutdownBegin();
}

void ComputerIODevicesImpl::apply(ComputerIODevicesPolicy policy)
{
    hx::FullLog(hx::LogProfile) << "apply";
    if (!mApplied) {
        mSavedPolicy = realized();
        hx::FullLog(hx::LogProfile) << "Original behaviour: " << mSavedPolicy;
        mApplied = true;
    }
    realize(policy);
}

void ComputerIODevicesImpl::tryRestore()
{
    hx::FullLog(hx::LogProfile) << "tryRestore";
    if (!mApplied)
        return;
    mApplied = false;
    realize(mSavedPolicy);
}

ComputerIODevicesPolicy ComputerIODevicesImpl::realized() const
{
    int32_t state = IODevicesDefault;
    if (!mLayer->isWallpaperEnabled())
        state |= DisableWallpaper;
    if (!mLayer->areEffectsEnabled())
        state |= DisableEffects;
    return ComputerIODevicesPolicy(state);
}

void ComputerIODevicesImpl::realize(ComputerIODevicesPolicy policy)
{
    hx::FullLog(hx::LogProfile) << "ComputerIOPolicy to set: " << policy;
    // Viewable wins over a dark monitor: the supporter must see the screen.
    if (policy & Viewable_noInput) {
        switchKeyboardAndMouseOff();
    } else if (policy & Blackscreen_noInput) {
        switchKeyboardAndMouseOff();
        switchMonitorOff();
    } else {
        switchMonitorOn();
        switchKeyboardAndMouseOn();
    }
    if (policy & DisableWallpaper)
        mLayer->disableWallpaper();
    else
        mLayer->enableWallpaper();
    if (policy & DisableEffects)
        mLayer->disableEffects();
    else
        mLayer->enableEffects();
}

void ComputerIODevicesImpl::switchKeyboardAndMouseOff()
{
    mLayer->setSupressedInputChannels(IODeviceLayer::cKeyboardAndMouse);
}

void ComputerIODevicesImpl::switchKeyboardAndMouseOn()
{
    mLayer->setSupressedInputChannels(IODeviceLayer::cNoInputChannels);
}

void ComputerIODevicesImpl::switchMonitorOff()
{
    mMonitorOn = false;
    if (mRefreshTimer.isRunning())
        return;
    mRefreshTimer.start(hx::delegate::makeFunctorBox(
                            hx::delegate::guardedCall(this, &ComputerIODevicesImpl::periodicRefreshViewState),
                            hx::threading::currentThreadInfo()),
                        cMonitorRefreshMs, "ComputerIODevices monitor");
}

void ComputerIODevicesImpl::switchMonitorOn()
{
    mMonitorOn = true;
    mRefreshTimer.stopTimer();
    refreshMonitorState();
}

void ComputerIODevicesImpl::periodicRefreshViewState()
{
    refreshMonitorState();
}

void ComputerIODevicesImpl::refreshMonitorState()
{
    if (mMonitorOn)
        mLayer->switchMonitorOn();
    else if (mLayer->inputDesktopOfCurrentSession() == ::service::OS_AbstractionService::cNormalDesktop)
        mLayer->switchMonitorOff();
}

} // namespace application::dm
