#include "applicationsharing/WindowNodeRecording.h"

#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodePlace.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"

namespace service {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

template <class P> WindowNodeRecording<P>::WindowNodeRecording() = default;

template <class P> WindowNodeRecording<P>::~WindowNodeRecording()
{
    this->addLifeCycleMark(window_node::cRecordingDestroyedMark);
}

template <class P> void WindowNodeRecording<P>::describe(sl::ClassDescription<WindowNodeRecording>& c)
{
    window_node::nameNodeRecordEarly(c.record());
    c.template base<P>();
    window_node::describeNodeLayer(c.record(), sl::IS_CLIENT, "WindowNodeClient");
}

// Events --------------------------------------------------------------------------------------

template <class P> void WindowNodeRecording<P>::OnSetShowStateEvent(SHOW_STATE state)
{
    WriteHold hold(*this);
    const bool wasHidden = this->properties().isHidden();
    P::OnSetShowStateEvent(state);
    if (wasHidden != this->properties().isHidden())
        mRecordingExporter.RequestRegionUpdate();
    mRecordingExporter.RequestExport();
}

template <class P> void WindowNodeRecording<P>::OnMoveEvent(const hx::Point& position)
{
    WriteHold hold(*this);
    P::OnMoveEvent(position);
    mRecordingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodeRecording<P>::OnSetColorFilterEvent(const ColorFilterZozAdapter& filter)
{
    WriteHold hold(*this);
    const bool wasOpaque = this->properties().transparency() == 0;
    const bool same = this->properties().m_colorFilter.equals(filter);
    P::OnSetColorFilterEvent(filter);
    if (!same)
        mRecordingExporter.RequestExport();
    if (wasOpaque != (this->properties().transparency() == 0))
        mRecordingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodeRecording<P>::OnSetRegionEvent(const hx::Region& region)
{
    WriteHold hold(*this);
    P::OnSetRegionEvent(region);
    mRecordingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodeRecording<P>::OnSetFillColorEvent(unsigned int color)
{
    WriteHold hold(*this);
    P::OnSetFillColorEvent(color);
    mRecordingExporter.RequestExport();
}

template <class P> void WindowNodeRecording<P>::OnSetZOrderEvent(unsigned int id, int zLevel)
{
    WriteHold hold(*this);
    P::OnSetZOrderEvent(id, zLevel);
    mRecordingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodeRecording<P>::OnAddChildEvent(const SmartPtr<Node>& child)
{
    WriteHold hold(*this);
    if (!this->admitsChild(child, "OnAddChildEvent"))
        return;
    P::OnAddChildEvent(child);
    child->ConnectRecordingEvents(mRecordingExporter);
    mRecordingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodeRecording<P>::OnAddChildsEvent(const Children& children)
{
    WriteHold hold(*this);
    if (!children.empty() && !this->admitsChildren(children, "OnAddChildsEvent"))
        return;
    P::OnAddChildsEvent(children);
    for (const auto& child : children)
        child->ConnectRecordingEvents(mRecordingExporter);
    mRecordingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodeRecording<P>::OnRemoveChildEvent(unsigned int id)
{
    P::OnRemoveChildEvent(id);
    mRecordingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodeRecording<P>::OnClearChildsEvent()
{
    WriteHold hold(*this);
    P::OnClearChildsEvent();
    mRecordingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodeRecording<P>::OnSetContentEvent(const SmartPtr<WindowContentRMI>& content)
{
    WriteHold hold(*this);
    P::OnSetContentEvent(content);
    // An empty reference connects nothing.
    if (content)
        content->ConnectRecordingEvents(mRecordingExporter);
    mRecordingExporter.RequestExport();
}

template <class P> void WindowNodeRecording<P>::OnClearContentEvent()
{
    WriteHold hold(*this);
    P::OnClearContentEvent();
    mRecordingExporter.RequestExport();
}

// Passes --------------------------------------------------------------------------------------

template <class P> void WindowNodeRecording<P>::ConnectRecordingEvents(ExportInterface& parent)
{
    ReadHold hold(*this);
    mRecordingExporter.ConnectEvents(parent);
    for (const auto& child : this->children())
        child->ConnectRecordingEvents(parent);
    if (const auto& content = this->properties().mContent)
        content->ConnectRecordingEvents(parent);
}

template <class P>
void WindowNodeRecording<P>::UpdateRecordingRegion(const hx::Point& offset, const hx::Region& clip,
                                                   hx::Region& covered, const hx::Region& desktop,
                                                   unsigned int fillColor, const ColorFilterZozAdapter& filter,
                                                   bool visible)
{
    ReadHold hold(*this);
    const WindowProperties& p = this->properties();
    const WindowNodePlace place(p, offset);
    mRecordingExporter.UpdateVisibleWindowRegion(place.position, clip, covered, desktop, fillColor, filter, visible);
    const bool shown = visible && !p.isHidden();
    // Top first: the last child lies in front.
    const auto& children = this->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        (*child)->UpdateRecordingRegion(offset, place.area, covered, desktop, p.m_fillColor, filter, shown);
    if (p.mContent)
        p.mContent->UpdateRecordingRegion(place.position, p.m_windowRegion, covered, desktop, p.m_fillColor, filter,
                                          shown);
    else if (shown && p.transparency() == 0)
        covered.AssignUnion(place.area.Intersect(clip));
}

template class WindowNodeRecording<WindowNodeProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
template class WindowNodeRecording<WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;

} // namespace service
