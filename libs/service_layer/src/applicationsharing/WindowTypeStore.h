#pragma once
// The layers the viewer's window model is built of: recording over painting over relay over
// the remote layer. A store names the most-derived class of each window class, so that a
// manager holds nodes, and nodes hold children, of the same chain.

#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowNodeRecording.h"

namespace service {

template <class t_TypeStore> class WindowManagerProxy;
template <class t_Parent> class WindowManagerPainting;
template <class t_Parent> class WindowManagerRecording;

struct WindowTypeStore4Proxy_w_Paint_Recording_Proxy {
    static constexpr const char* cName = "service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy";
    using WindowNode =
        WindowNodeRecording<WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;
    using WindowManager =
        WindowManagerRecording<WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;
};

} // namespace service
