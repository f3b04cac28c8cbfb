/*
 * Passes each add and erase to the parent layer first and requests an export afterwards, so the
 * change is in place when it is reported. The two record events make the request alone, as they
 * alter no picture. Region passes go to the same export object, which ConnectRecordingEvents ties
 * to a parent's.
 */
#include "applicationsharing/WindowEmfContentRecording.h"

#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"

namespace service {

using hx::delegate::comfort::WriteHold;

template <class P> WindowEmfContentRecording<P>::WindowEmfContentRecording() = default;

template <class P> WindowEmfContentRecording<P>::~WindowEmfContentRecording()
{
    this->addLifeCycleMark(window_emf_content::cRecordingDestroyedMark);
}

template <class P> void WindowEmfContentRecording<P>::describe(sl::ClassDescription<WindowEmfContentRecording>& c)
{
    c.template base<P>();
    window_emf_content::describeContentLayer(c.record(), sl::IS_CLIENT, "WindowEmfContentClient", nullptr);
}

// The parent's handler returns nothing, so without its own check this layer would report a refused
// tile as a change. One lock spans check, store and request.
template <class P> void WindowEmfContentRecording<P>::OnAddEmfEvent(int id, const EmfTile& tile)
{
    WriteHold hold(*this);
    if (!this->admitsTile(id, tile))
        return;
    P::OnAddEmfEvent(id, tile);
    mRecordExport.RequestExport();
}

// Whether the id was held is not known here, so erasing an unknown id requests an export too.
template <class P> void WindowEmfContentRecording<P>::OnEraseEmfEvent(int id)
{
    WriteHold hold(*this);
    P::OnEraseEmfEvent(id);
    mRecordExport.RequestExport();
}

template <class P> void WindowEmfContentRecording<P>::OnPushBackEmfRecordEvent(int, const hx::mem::MemoryAtomList&)
{
    mRecordExport.RequestExport();
}

template <class P> void WindowEmfContentRecording<P>::OnRemoveEmfRecordEvent(int, unsigned int)
{
    mRecordExport.RequestExport();
}

template <class P> bool WindowEmfContentRecording<P>::HasRecordingAbilities() const { return true; }

template <class P> void WindowEmfContentRecording<P>::ConnectRecordingEvents(ExportInterface& parent)
{
    WriteHold hold(*this);
    mRecordExport.ConnectEvents(parent);
}

template <class P>
void WindowEmfContentRecording<P>::UpdateRecordingRegion(const hx::Point& position, const hx::Region& region,
                                                         hx::Region& covered, const hx::Region& clip,
                                                         unsigned int fillColor, const ColorFilterZozAdapter& filter,
                                                         bool visible)
{
    WriteHold hold(*this);
    mRecordExport.UpdateVisibleWindowRegion(position, region, covered, clip, fillColor, filter, visible);
}

// The template bodies live in this source, so a chain links only if it is instantiated here:
// recording directly over the proxy, or over painting over the proxy.
template class WindowEmfContentRecording<WindowEmfContentProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
template class WindowEmfContentRecording<
    WindowEmfContentPainting<WindowEmfContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;

} // namespace service
