#pragma once
// The reflection records of a type store's classes as one list, for an endpoint to register
// in its type repository: the window manager, the vector content, the bitmap content and the
// window node of the store, then the window properties, the colour-filter property and the
// vector picture, which every store shares. Each list is built once, under the type-creation lock, and kept until
// the process ends; afterwards it is read without a lock.

#include "presentation/CppTypeInfo.h"
#include "threading/Locks.h"

#include <vector>

namespace service {

using WindowTypeList = std::vector<const sl::TypeInfo*>;

namespace window_manager {
// Appends the three records every store's list ends with.
void appendSharedWindowTypes(WindowTypeList& list);
} // namespace window_manager

template <class t_TypeStore> const WindowTypeList& GetWindowManagerStaticTypeInfo()
{
    static const WindowTypeList* list = nullptr;
    {
        sl::CreateTypeReadHold hold;
        if (list)
            return *list;
    }
    hx::threading::UpgradeReaderLock write(&sl::gCreateTypeLock);
    if (!list) {
        auto* built = new WindowTypeList{
            t_TypeStore::WindowManager::getStaticTypeInfo(), t_TypeStore::WindowEmfContent::getStaticTypeInfo(),
            t_TypeStore::WindowBmpContent::getStaticTypeInfo(), t_TypeStore::WindowNode::getStaticTypeInfo()};
        window_manager::appendSharedWindowTypes(*built);
        list = built;
    }
    return *list;
}

// The lists of the four stores.
namespace WindowManager {
const WindowTypeList& GetProxy_StaticTypeInfo();
const WindowTypeList& GetProxy_w_Painting_StaticTypeInfo();
const WindowTypeList& GetProxy_w_Recording_StaticTypeInfo();
// The store a viewer registers.
const WindowTypeList& GetProxy_w_Painting_Recording_StaticTypeInfo();
} // namespace WindowManager

} // namespace service
