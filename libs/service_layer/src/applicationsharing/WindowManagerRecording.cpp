// The window managers of the type stores with a painting or a recording layer.
#include "applicationsharing/WindowManagerPaintingImpl.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecordingImpl.h"
#include "applicationsharing/WindowTypeStore.h"

namespace service {

template class WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
template class WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>;
template class WindowManagerRecording<WindowManagerProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
template class WindowManagerRecording<WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;

} // namespace service
