#include "applicationsharing/WindowNodePainting.h"

#include "applicationsharing/WindowNodePlace.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"
#include "graphic/Bitmap.h"

namespace service {

using hx::delegate::comfort::ReadHold;

template <class P> WindowNodePainting<P>::WindowNodePainting() = default;

template <class P> WindowNodePainting<P>::~WindowNodePainting() = default;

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
    for (const auto& child : this->children())
        child->UpdatePaintingRegion(offset, place.area, covered, desktop, p.m_fillColor, combined, shown);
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
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        (*child)->Paint(target, showUpdates);
    target.PopState();
}

template class WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
template class WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>;

} // namespace service
