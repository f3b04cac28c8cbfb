#pragma once
// The layers the viewer's window model is built of: recording over painting over relay over
// the remote layer. The store names the most-derived node class, which children are held as.

#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowNodeRecording.h"

namespace service {

struct WindowTypeStore4Proxy_w_Paint_Recording_Proxy {
    using WindowNode =
        WindowNodeRecording<WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>>;
};

} // namespace service
