#include "applicationsharing/SingleWindowList.h"

#include "applicationsharing/DisplayDescription.h"
#include "applicationsharing/DisplayDescriptionImpl.h"
#include "threading/LoginSessions.h"

#include <unistd.h>

namespace service {

SingleWindow::SingleWindow() : SingleWindow(1, DEFAULT) {}

SingleWindow::SingleWindow(unsigned handle, TopLevelWindowInfoType type)
    : mProcess(getpid()), mHandle(handle), mWindowType(type)
{
    DisplayDescription::GetDynamicSingletonPtr()->GetVirtualDisplayRgn(mRegion);
    mDisplayArea = mRegion.IsEmpty() ? hx::Rect() : mRegion.GetRgnBox();
    hx::UserDesktop::GetCurrentDesktopName(mDesktopName);
}

const hx::Point& SingleWindow::GetWindowRegionOffset() const
{
    static const hx::Point origin;
    return origin;
}

OnlyOneWindowTLWIL::OnlyOneWindowTLWIL() : mWindow(new SingleWindow) {}

void OnlyOneWindowTLWIL::GetWindowList(std::list<unsigned>& handles) const
{
    if (&handles != &mHandles)
        handles = mHandles;
}

SmartPtr<TopLevelWindowInfo> OnlyOneWindowTLWIL::GetWindow(unsigned handle) const
{
    return handle == 1 ? SmartPtr<TopLevelWindowInfo>(mWindow.get()) : SmartPtr<TopLevelWindowInfo>();
}

TopLevelWindowInfoList::WindowEvent& OnlyOneWindowTLWIL::getWindowEvent()
{
    static WindowEvent event;
    return event;
}

SmartPtr<TopLevelWindowInfo> TopLevelWindowInfo::Create(unsigned handle)
{
    return SmartPtr<TopLevelWindowInfo>(
        new SingleWindow(handle, static_cast<TopLevelWindowInfoType>(IS_DESKTOP | IS_FAKE_WINDOW)));
}

TopLevelWindowInfoList* TopLevelWindowInfoList::GetDynamicSingleton()
{
    return OnlyOneWindowTLWIL::GetDynamicSingletonPtr();
}

void TopLevelWindowInfoList::Delete()
{
    OnlyOneWindowTLWIL::ReleaseSingleton();
}

void DisplayReconfigurationCallBack(CGDirectDisplayID, CGDisplayChangeSummaryFlags, void* userInfo)
{
    static_cast<DisplayDescriptionImpl*>(userInfo)->UpdateMonitors();
}

} // namespace service
