#include "applicationsharing/WindowNodeProxy.h"

#include "applicationsharing/WindowNodePlace.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"

#include <algorithm>
#include <iterator>

namespace service {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

template <class S> WindowNodeProxy<S>::WindowNodeProxy() = default;

template <class S> WindowNodeProxy<S>::~WindowNodeProxy() = default;

template <class S>
void WindowNodeProxy<S>::ConnectServerEvents(ExportInterface& managerInterface,
                                             const SmartPtr<SharedClientControl>& control)
{
    WriteHold hold(*this);
    mServerExporter.ConnectEvents(managerInterface);
    mClientControl = control;
    for (const auto& child : this->children())
        child->ConnectServerEvents(managerInterface, mClientControl);
    if (const auto& content = this->properties().mContent)
        content->ConnectServerEvents(managerInterface, mClientControl);
}

// The largest rectangle of the window cut to the largest rectangle of its parent; right and
// bottom never fall below the new left and top.
static hx::Rect relayCoveredRect(const hx::Region& area, const hx::Region& parentRegion)
{
    const hx::Rect own = area.GetLargestIncludedRect();
    const hx::Rect parent = parentRegion.GetLargestIncludedRect();
    hx::Rect r(std::max(own.left, parent.left), std::max(own.top, parent.top), 0, 0);
    r.right = std::max(std::min(own.right, parent.right), r.left);
    r.bottom = std::max(std::min(own.bottom, parent.bottom), r.top);
    return r;
}

template <class S>
void WindowNodeProxy<S>::UpdateServerRegion(const hx::Point& offset, const hx::Region& parentRegion,
                                            hx::Rectlist& covered, const hx::Region& visible, unsigned int fillColor,
                                            const ColorFilterZozAdapter& filter, bool shown)
{
    WriteHold hold(*this);
    const WindowProperties& p = this->properties();
    const bool wasVisible = mServerExporter.isVisible() && !p.isHidden();
    const WindowNodePlace place(p, offset);
    const ColorFilterZozAdapter combined = combinedWindowFilter(p, filter);
    mServerExporter.UpdateVisibleWindowRegion(place.position, parentRegion, hx::Region(covered), visible, fillColor,
                                              combined, shown);
    const bool nowVisible = shown && !p.isHidden();
    for (const auto& child : this->children())
        child->UpdateServerRegion(offset, place.area, covered, visible, p.m_fillColor, combined, nowVisible);
    if (p.mContent) {
        p.mContent->UpdateServerRegion(place.position, p.m_windowRegion, covered, visible, p.m_fillColor, combined,
                                       nowVisible);
        return;
    }
    if (!nowVisible || p.transparency() != 0)
        return;
    covered.push_back(relayCoveredRect(place.area, parentRegion));
    if (!wasVisible)
        mServerExporter.RequestExport();
}

template <class S>
bool WindowNodeProxy<S>::BroadcastDelta(const hx::StatBitArray& newClients, const hx::StatBitArray* speedGroupChanges,
                                        const hx::StatBitArray& removedClients)
{
    bool result = true;
    SmartPtr<WindowContentRMI> content;
    {
        ReadHold hold(*this);
        const auto& children = this->children();
        content = this->properties().mContent;
        const uint32_t n = static_cast<uint32_t>(children.size());
        if (n > 0) {
            uint32_t start = mRotation.load();
            if (start >= n)
                start = 0;
            auto child = std::next(children.begin(), start);
            for (uint32_t i = 0; i < n; ++i) {
                result = (*child)->BroadcastDelta(newClients, speedGroupChanges, removedClients);
                if (++child == children.end())
                    child = children.begin();
            }
            mRotation.store(start + 1);
        }
    }
    if (content)
        result = content->BroadcastDelta(newClients, speedGroupChanges, removedClients);
    return result;
}

template class WindowNodeProxy<WindowTypeStore4Proxy>;
template class WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowNodeProxy<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service
