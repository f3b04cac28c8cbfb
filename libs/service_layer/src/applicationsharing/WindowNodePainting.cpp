#include "applicationsharing/WindowNodePainting.h"

#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodePlace.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "graphic/Bitmap.h"
#include "graphic/CoordinateRange.h"

namespace service {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

template <class P> WindowNodePainting<P>::WindowNodePainting() = default;

template <class P> WindowNodePainting<P>::~WindowNodePainting()
{
    this->addLifeCycleMark(window_node::cPaintingDestroyedMark);
}

template <class P> void WindowNodePainting<P>::describe(sl::ClassDescription<WindowNodePainting>& c)
{
    window_node::nameNodeRecordEarly(c.record());
    c.template base<P>();
    window_node::describeNodeLayer(c.record(), sl::IS_CLIENT, "WindowNodeClient");
}

template <class P> hx::Rect WindowNodePainting<P>::box() const
{
    const hx::Region& shape = this->properties().m_windowRegion;
    return shape.IsEmpty() ? hx::Rect() : shape.GetRgnBox();
}

// Events --------------------------------------------------------------------------------------

template <class P> void WindowNodePainting<P>::OnSetShowStateEvent(SHOW_STATE state)
{
    WriteHold hold(*this);
    this->broadcast(&Node::OnSetShowStateEvent, state);
    P::Base::OnSetShowStateEvent(state);
    this->requestServerRegionUpdate();
    invalidateBox();
    mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnMoveEvent(const hx::Point& position)
{
    WriteHold hold(*this);
    const hx::Rect shape = box();
    const hx::Point at = mPaintingExporter.position();
    const hx::Point old = this->properties().m_position;
    P::OnMoveEvent(position);
    // A peer may name any point: the boxes are worked out wide and kept in the coordinate range.
    mPaintingExporter.AddInvalidRect(hx::graphic::movedRect(shape, at.x, at.y));
    mPaintingExporter.AddInvalidRect(hx::graphic::movedRect(shape, int64_t{at.x} + position.x - old.x,
                                                            int64_t{at.y} + position.y - old.y));
    mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnSetColorFilterEvent(const ColorFilterZozAdapter& filter)
{
    WriteHold hold(*this);
    const bool wasOpaque = this->properties().transparency() == 0;
    const bool same = this->properties().m_colorFilter.equals(filter);
    this->broadcast(&Node::OnSetColorFilterEvent, filter);
    P::Base::OnSetColorFilterEvent(filter);
    const bool opacityChanged = wasOpaque != (this->properties().transparency() == 0);
    if (opacityChanged)
        this->requestServerRegionUpdate();
    if (!same)
        invalidateBox();
    if (opacityChanged)
        mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnSetRegionEvent(const hx::Region& region)
{
    WriteHold hold(*this);
    const hx::Rect oldBox = box();
    this->broadcast(&Node::OnSetRegionEvent, region);
    P::Base::OnSetRegionEvent(region);
    this->requestServerRegionUpdate();
    mPaintingExporter.AddRelativeInvalidRect(oldBox);
    invalidateBox();
    mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnSetFillColorEvent(unsigned int color)
{
    WriteHold hold(*this);
    this->broadcast(&Node::OnSetFillColorEvent, color);
    P::Base::OnSetFillColorEvent(color);
    invalidateBox();
}

template <class P> void WindowNodePainting<P>::OnSetZOrderEvent(unsigned int id, int zLevel)
{
    WriteHold hold(*this);
    this->broadcast(&Node::OnSetZOrderEvent, id, zLevel);
    P::Base::OnSetZOrderEvent(id, zLevel);
    this->requestServerRegionUpdate();
    invalidateBox();
    mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnAddChildEvent(const SmartPtr<Node>& child)
{
    WriteHold hold(*this);
    if (!this->admitsChild(child, "OnAddChildEvent"))
        return;
    P::OnAddChildEvent(child);
    child->ConnectPaintingEvents(mPaintingExporter);
    const hx::Point& at = child->properties().m_position;
    const hx::Point& own = this->properties().m_position;
    mPaintingExporter.AddRelativeInvalidRect(
        hx::graphic::movedRect(child->box(), int64_t{at.x} - own.x, int64_t{at.y} - own.y));
    mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnAddChildsEvent(const Children& children)
{
    WriteHold hold(*this);
    if (children.empty() || !this->admitsChildren(children, "OnAddChildsEvent"))
        return;
    for (const auto& child : children)
        child->ConnectPaintingEvents(mPaintingExporter);
    P::OnAddChildsEvent(children);
    invalidateBox();
    mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnRemoveChildEvent(unsigned int id)
{
    WriteHold hold(*this);
    const auto found = this->findChild(id);
    if (found == this->children().end())
        return;
    const SmartPtr<Node> child = *found;
    const hx::Rect shape = child->box();
    this->broadcast(&Node::OnRemoveChildEvent, id);
    P::Base::OnRemoveChildEvent(id);
    this->requestServerRegionUpdate();
    // The removed child's own exporter still knows where it was.
    if (!shape.isEmpty()) {
        child->mPaintingExporter.AddRelativeInvalidRect(shape);
        child->mPaintingExporter.RequestRegionUpdate();
    }
}

template <class P> void WindowNodePainting<P>::OnClearChildsEvent()
{
    WriteHold hold(*this);
    this->broadcast(&Node::OnClearChildsEvent);
    P::Base::OnClearChildsEvent();
    this->requestServerRegionUpdate();
    invalidateBox();
    mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnSetContentEvent(const SmartPtr<WindowContentRMI>& content)
{
    WriteHold hold(*this);
    P::OnSetContentEvent(content);
    // An empty reference connects nothing.
    if (content)
        content->ConnectPaintingEvents(mPaintingExporter);
    invalidateBox();
    mPaintingExporter.RequestRegionUpdate();
}

template <class P> void WindowNodePainting<P>::OnClearContentEvent()
{
    WriteHold hold(*this);
    this->broadcast(&Node::OnClearContentEvent);
    P::Base::OnClearContentEvent();
    this->requestServerRegionUpdate();
    invalidateBox();
    mPaintingExporter.RequestRegionUpdate();
}

// Passes --------------------------------------------------------------------------------------

template <class P> void WindowNodePainting<P>::ConnectPaintingEvents(ExportInterface& parent)
{
    ReadHold hold(*this);
    mPaintingExporter.ConnectEvents(parent);
    for (const auto& child : this->children())
        child->ConnectPaintingEvents(parent);
    if (const auto& content = this->properties().mContent)
        content->ConnectPaintingEvents(parent);
}

template <class P>
void WindowNodePainting<P>::UpdatePaintingRegion(const hx::Point& offset, const hx::Region& clip, hx::Region& covered,
                                                 const hx::Region& desktop, unsigned int fillColor,
                                                 const ColorFilterZozAdapter& filter, bool visible)
{
    ReadHold hold(*this);
    const WindowProperties& p = this->properties();
    const bool wasShown = mPaintingExporter.isVisible() && !p.isHidden();
    const ColorFilterZozAdapter combined = combinedWindowFilter(p, filter);
    const WindowNodePlace place(p, offset);
    const bool shown = visible && !p.isHidden();
    // Top first: the last child lies in front.
    const auto& children = this->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        (*child)->UpdatePaintingRegion(offset, place.area, covered, desktop, p.m_fillColor, combined, shown);
    mPaintingExporter.UpdateVisibleWindowRegion(place.position, clip, covered, desktop, fillColor, combined, visible);
    if (p.mContent)
        p.mContent->UpdatePaintingRegion(place.position, p.m_windowRegion, covered, desktop, p.m_fillColor, combined,
                                         shown);
    else if (shown && p.transparency() == 0)
        covered.AddRect(place.area.GetLargestIncludedRect());
    if (shown && !wasShown)
        mPaintingExporter.AddInvalidRegion(place.area);
}

template <class P> void WindowNodePainting<P>::Paint(hx::Bitmap& target, bool showUpdates)
{
    ReadHold hold(*this);
    if (!mPaintingExporter.isVisible() || this->properties().isHidden())
        return;
    hx::Region area = this->properties().m_windowRegion;
    area.OffsetRgn(mPaintingExporter.position());
    paintOwnArea(target, area, showUpdates);
    paintChildren(target, area, showUpdates);
}

template <class P>
void WindowNodePainting<P>::paintOwnArea(hx::Bitmap& target, const hx::Region& area, bool showUpdates)
{
    hx::Region own = area.Subtract(mPaintingExporter.coveredRegion());
    own.AssignIntersect(target.GetClipping());
    if (own.IsEmpty())
        return;
    const WindowProperties& p = this->properties();
    const hx::Rect box = area.GetRgnBox();
    target.PushState();
    target.SetClipping(own);
    if (p.m_showState == SHOW_STATE::SHOW_CONTENT && p.mContent)
        p.mContent->Paint(target, showUpdates);
    else if (p.transparency() != 0)
        target.FillTransparentRect(box, p.transparency(), p.m_fillColor);
    else
        target.FillRect(box, p.m_fillColor & 0xFFFFFF);
    target.PopState();
}

template <class P>
void WindowNodePainting<P>::paintChildren(hx::Bitmap& target, const hx::Region& area, bool showUpdates)
{
    const auto& children = this->children();
    if (children.empty() || target.GetClipping().IsEmpty())
        return;
    const hx::Region inner = area.Intersect(target.GetClipping());
    if (inner.IsEmpty())
        return;
    target.PushState();
    target.SetClipping(inner);
    // Back-most first: a transparent window blends with what lies beneath it, so that must be
    // painted before it. Opaque windows leave out what covers them, whatever the order.
    for (const auto& child : children)
        child->Paint(target, showUpdates);
    target.PopState();
}

template class WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
template class WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>;

} // namespace service
