#include "applicationsharing/WindowNodeRecording.h"

#include "applicationsharing/WindowNodePlace.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"

namespace service {

using hx::delegate::comfort::ReadHold;

template <class P> WindowNodeRecording<P>::WindowNodeRecording() = default;

template <class P> WindowNodeRecording<P>::~WindowNodeRecording() = default;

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
    for (const auto& child : this->children())
        child->UpdateRecordingRegion(offset, place.area, covered, desktop, p.m_fillColor, filter, shown);
    if (p.mContent)
        p.mContent->UpdateRecordingRegion(place.position, p.m_windowRegion, covered, desktop, p.m_fillColor, filter,
                                          shown);
    else if (shown && p.transparency() == 0)
        covered.AssignUnion(place.area.Intersect(clip));
}

template class WindowNodeRecording<WindowNodeProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
template class WindowNodeRecording<WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;

} // namespace service
