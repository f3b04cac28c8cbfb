#include "applicationsharing/WindowNodeProxy.h"

#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodePlace.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"

#include <algorithm>
#include <iterator>

namespace service {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

template <class S> WindowNodeProxy<S>::WindowNodeProxy() = default;

template <class S> WindowNodeProxy<S>::~WindowNodeProxy()
{
    this->addLifeCycleMark(window_node::cRelayDestroyedMark);
}

template <class S> void WindowNodeProxy<S>::describe(sl::ClassDescription<WindowNodeProxy>& c)
{
    window_node::nameNodeRecordEarly(c.record());
    c.template base<Base>();
    window_node::describeNodeLayer(c.record(), sl::IS_PROXY, "WindowNodeProxy");
}

// Events --------------------------------------------------------------------------------------

template <class S> void WindowNodeProxy<S>::OnSetShowStateEvent(SHOW_STATE state)
{
    broadcast(&Node::OnSetShowStateEvent, state);
    Base::OnSetShowStateEvent(state);
    requestServerRegionUpdate();
}

template <class S> void WindowNodeProxy<S>::OnMoveEvent(const hx::Point& position)
{
    broadcast(&Node::OnMoveEvent, position);
    Base::OnMoveEvent(position);
    requestServerRegionUpdate();
}

template <class S> void WindowNodeProxy<S>::OnSetColorFilterEvent(const ColorFilterZozAdapter& filter)
{
    const bool wasOpaque = this->properties().transparency() == 0;
    broadcast(&Node::OnSetColorFilterEvent, filter);
    Base::OnSetColorFilterEvent(filter);
    if (wasOpaque != (this->properties().transparency() == 0))
        requestServerRegionUpdate();
}

template <class S>
void WindowNodeProxy<S>::OnSetSystemWindowStateEvent(TopLevelWindowInfoType state, const std::string& title)
{
    broadcast(&WindowNodeProxy::OnSetSystemWindowStateEvent, state, title);
    Base::OnSetSystemWindowStateEvent(state, title);
}

template <class S> void WindowNodeProxy<S>::OnSetRegionEvent(const hx::Region& region)
{
    broadcast(&Node::OnSetRegionEvent, region);
    Base::OnSetRegionEvent(region);
    requestServerRegionUpdate();
}

template <class S> void WindowNodeProxy<S>::OnSetFillColorEvent(unsigned int color)
{
    broadcast(&Node::OnSetFillColorEvent, color);
    Base::OnSetFillColorEvent(color);
}

template <class S> void WindowNodeProxy<S>::OnSetZOrderEvent(unsigned int id, int zLevel)
{
    broadcast(&Node::OnSetZOrderEvent, id, zLevel);
    Base::OnSetZOrderEvent(id, zLevel);
    requestServerRegionUpdate();
}

template <class S> void WindowNodeProxy<S>::OnAddChildEvent(const SmartPtr<Node>& child)
{
    if (!this->admitsChild(child, "OnAddChildEvent"))
        return;
    broadcast(&Node::OnAddChildEvent, child);
    child->ConnectServerEvents(mServerExporter, mClientControl);
    requestServerRegionUpdate();
    Base::OnAddChildEvent(child);
}

template <class S> void WindowNodeProxy<S>::OnAddChildsEvent(const Children& children)
{
    if (children.empty() || !this->admitsChildren(children, "OnAddChildsEvent"))
        return;
    broadcast(&Node::OnAddChildsEvent, children);
    for (const auto& child : children)
        child->ConnectServerEvents(mServerExporter, mClientControl);
    const hx::Rect box = this->properties().m_windowRegion.GetRgnBox();
    Base::OnAddChildsEvent(children);
    mServerExporter.AddRelativeInvalidRect(box);
}

template <class S> void WindowNodeProxy<S>::OnRemoveChildEvent(unsigned int id)
{
    broadcast(&Node::OnRemoveChildEvent, id);
    Base::OnRemoveChildEvent(id);
    requestServerRegionUpdate();
}

template <class S> void WindowNodeProxy<S>::OnClearChildsEvent()
{
    broadcast(&Node::OnClearChildsEvent);
    Base::OnClearChildsEvent();
    requestServerRegionUpdate();
}

template <class S> void WindowNodeProxy<S>::OnSetContentEvent(const SmartPtr<WindowContentRMI>& content)
{
    broadcast(&Node::OnSetContentEvent, content);
    Base::OnSetContentEvent(content);
    // An empty reference connects nothing.
    if (content)
        content->ConnectServerEvents(mServerExporter, mClientControl);
    requestServerRegionUpdate();
}

template <class S> void WindowNodeProxy<S>::OnClearContentEvent()
{
    broadcast(&Node::OnClearContentEvent);
    Base::OnClearContentEvent();
    requestServerRegionUpdate();
}

// Passes --------------------------------------------------------------------------------------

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

// The covered rectangles that meet the window's box, united: nothing else bears on what of the
// window shows, and uniting every window above each one anew would make a pass over a desktop
// of many windows cost, and keep, far more than the windows themselves.
static hx::Region relayCoverMeeting(const hx::Rectlist& covered, const hx::Region& area)
{
    const hx::Rect box = area.GetRgnBox();
    hx::Rectlist meeting;
    for (const hx::Rect& rect : covered)
        if (!rect.intersection(box).isEmpty())
            meeting.push_back(rect);
    return hx::Region(meeting);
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
    mServerExporter.UpdateVisibleWindowRegion(place.position, parentRegion, relayCoverMeeting(covered, place.area),
                                              visible, fillColor, combined, shown);
    const bool nowVisible = shown && !p.isHidden();
    // Top first: the last child lies in front.
    const auto& children = this->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        (*child)->UpdateServerRegion(offset, place.area, covered, visible, p.m_fillColor, combined, nowVisible);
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
