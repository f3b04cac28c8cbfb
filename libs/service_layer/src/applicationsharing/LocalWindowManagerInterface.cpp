#include "applicationsharing/LocalWindowManagerInterface.h"

#include "graphic/Bitmap.h"
#include "graphic/Region.h"

namespace service {

std::atomic<bool> LocalWindowManagerInterface::gShowingUpdates{false};

void LocalWindowManagerInterface::describe(sl::ClassDescription<LocalWindowManagerInterface>& c)
{
    c.base<sl::IExternizable>();
    // A system class like every remotable object; the remote layer adds its interface bit.
    c.behaviour(sl::IS_SYSTEM);
    // Answers a pointer into this process: no peer can make use of it.
    c.method<&LocalWindowManagerInterface::getLocalWindowManagerInterface>("getLocalWindowManagerInterface",
                                                                            sl::AddressLabel::PRIVATE);
}

LocalWindowManagerInterface* LocalWindowManagerInterface::getLocalWindowManagerInterface(sl::IExternizable* object)
{
    return dynamic_cast<LocalWindowManagerInterface*>(object);
}

// The defaults are shared by every object that does not provide its own; nobody fires them.

LocalWindowManagerInterface::ReplaceBitmapEvent& LocalWindowManagerInterface::GetReplaceBitmapEvent()
{
    static ReplaceBitmapEvent neverFired;
    return neverFired;
}

LocalWindowManagerInterface::InvalidRegionEvent& LocalWindowManagerInterface::GetInvalidRegionEvent()
{
    static InvalidRegionEvent neverFired;
    return neverFired;
}

hx::delegate::signal0<>& LocalWindowManagerInterface::getChangedViewEvent()
{
    static hx::delegate::signal0<> neverFired;
    return neverFired;
}

SmartPtr<hx::Bitmap> LocalWindowManagerInterface::GetBitmap()
{
    return SmartPtr<hx::Bitmap>();
}

const hx::Region& LocalWindowManagerInterface::getVisibleMonitorRegion() const
{
    static const hx::Region empty;
    return empty;
}

const LocalWindowManagerInterface::MonitorList& LocalWindowManagerInterface::getMonitorList() const
{
    static const MonitorList empty;
    return empty;
}

void LocalWindowManagerInterface::onObjectHomeConnected()
{
    IExternizable::onObjectHomeConnected();
    mHomeConnected = true;
    mSubscribtionStateChangeEvent();
}

void LocalWindowManagerInterface::onObjectHomeDisconnected(hx::ErrorID error)
{
    IExternizable::onObjectHomeDisconnected(error);
    mHomeConnected = false;
    mLastDisconnectError = error;
    mSubscribtionStateChangeEvent();
}

} // namespace service
