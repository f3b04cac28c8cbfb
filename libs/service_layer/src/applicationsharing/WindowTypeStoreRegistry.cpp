#include "applicationsharing/WindowTypeStoreRegistry.h"

#include "applicationsharing/ColorFilterZozAdapter.h"
#include "applicationsharing/EmfTile.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"

namespace service {

void window_manager::appendSharedWindowTypes(WindowTypeList& list)
{
    list.push_back(WindowProperties::getStaticTypeInfo());
    list.push_back(applicationsharing::ColorFilterZozAdapter::getStaticTypeInfo());
    list.push_back(EmfTile::getStaticTypeInfo());
}

const WindowTypeList& WindowManager::GetProxy_StaticTypeInfo()
{
    return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy>();
}

const WindowTypeList& WindowManager::GetProxy_w_Painting_StaticTypeInfo()
{
    return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Paint_Proxy>();
}

const WindowTypeList& WindowManager::GetProxy_w_Recording_StaticTypeInfo()
{
    return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Recording_Proxy>();
}

const WindowTypeList& WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo()
{
    return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>();
}

} // namespace service
