#pragma once
// The type stores of the viewer's window model. Each window class is a chain of layers (remote
// object, relay, painting, recording), and a store names the most derived class of each, so
// that a manager holds nodes, and nodes hold children, of the same chain. Only the store with
// every layer is registered with a viewer; the others exist for endpoints that need less.

#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "applicationsharing/WindowBmpContentRecording.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowEmfContentRecording.h"
#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowNodeRecording.h"

namespace service {

template <class t_TypeStore> class WindowManagerProxy;
template <class t_Parent> class WindowManagerPainting;
template <class t_Parent> class WindowManagerRecording;

// Relay only.
struct WindowTypeStore4Proxy {
    static constexpr const char* cName = "service::WindowTypeStore4Proxy";
    using WindowNode = WindowNodeProxy<WindowTypeStore4Proxy>;
    using WindowEmfContent = WindowEmfContentProxy<WindowTypeStore4Proxy>;
    using WindowBmpContent = WindowBmpContentProxy<WindowTypeStore4Proxy>;
    using WindowManager = WindowManagerProxy<WindowTypeStore4Proxy>;
};

// Relay and painting.
struct WindowTypeStore4Proxy_w_Paint_Proxy {
    static constexpr const char* cName = "service::WindowTypeStore4Proxy_w_Paint_Proxy";
    using WindowNode = WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
    using WindowEmfContent = WindowEmfContentPainting<WindowEmfContentProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
    using WindowBmpContent = WindowBmpContentPainting<WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
    using WindowManager = WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Proxy>>;
};

// Relay and recording.
struct WindowTypeStore4Proxy_w_Recording_Proxy {
    static constexpr const char* cName = "service::WindowTypeStore4Proxy_w_Recording_Proxy";
    using WindowNode = WindowNodeRecording<WindowNodeProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
    using WindowEmfContent =
        WindowEmfContentRecording<WindowEmfContentProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
    using WindowBmpContent =
        WindowBmpContentRecording<WindowBmpContentProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
    using WindowManager = WindowManagerRecording<WindowManagerProxy<WindowTypeStore4Proxy_w_Recording_Proxy>>;
};

// Every layer: the store a viewer registers.
struct WindowTypeStore4Proxy_w_Paint_Recording_Proxy {
    static constexpr const char* cName = "service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy";
    using WindowNode =
        WindowNodeRecording<WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;
    using WindowEmfContent = WindowEmfContentRecording<
        WindowEmfContentPainting<WindowEmfContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;
    using WindowBmpContent = WindowBmpContentRecording<
        WindowBmpContentPainting<WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;
    using WindowManager =
        WindowManagerRecording<WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;
};

} // namespace service
