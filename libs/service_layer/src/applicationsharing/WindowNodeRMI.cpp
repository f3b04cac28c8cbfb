#include "applicationsharing/WindowNodeRMI.h"

#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"

namespace service {

using hx::delegate::comfort::ReadHold;

template <class S> WindowNodeRMI<S>::WindowNodeRMI() = default;

template <class S> WindowNodeRMI<S>::~WindowNodeRMI() = default;

template <class S> bool WindowNodeRMI<S>::equals(const WindowNodeRMI& other) const
{
    ReadHold holdMine(*this);
    ReadHold holdTheirs(other);
    const WindowProperties& mine = m_properties;
    const WindowProperties& theirs = other.m_properties;
    if (!mine.m_windowRegion.equals(theirs.m_windowRegion) || mine.transparency() != theirs.transparency() ||
        mine.m_showState != theirs.m_showState || mine.m_fillColor != theirs.m_fillColor ||
        mChildren.size() != other.mChildren.size())
        return false;
    auto theirChild = other.mChildren.begin();
    for (auto myChild = mChildren.begin(); myChild != mChildren.end(); ++myChild, ++theirChild)
        if (!(*myChild)->equals(**theirChild))
            return false;
    return true;
}

template class WindowNodeRMI<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
