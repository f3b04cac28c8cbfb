// The window manager of the registered type store: recording over painting over the relay.
#include "applicationsharing/WindowManagerPaintingImpl.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecordingImpl.h"
#include "applicationsharing/WindowTypeStore.h"

namespace service {

template class WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>;
template class WindowManagerRecording<WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;

} // namespace service
