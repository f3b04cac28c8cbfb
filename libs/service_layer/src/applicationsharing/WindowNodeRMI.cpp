#include "applicationsharing/WindowNodeRMI.h"

#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "presentation/CppTypeInfo.h"

namespace service {

using hx::delegate::comfort::ReadHold;

const sl::TypeInfo* WindowProperties::getStaticTypeInfo()
{
    static const sl::TypeInfo record("service::WindowProperties", sl::TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    return &record;
}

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

template <class S> const sl::TypeInfo* WindowNodeRMI<S>::getStaticTypeInfo()
{
    static const sl::TypeInfo record(std::string("service::WindowNodeRMI<") + S::cName + ">", sl::TypeInfo::IS_CLASS,
                                     nullptr, nullptr, nullptr);
    return &record;
}

template class WindowNodeRMI<WindowTypeStore4Proxy>;
template class WindowNodeRMI<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowNodeRMI<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowNodeRMI<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
