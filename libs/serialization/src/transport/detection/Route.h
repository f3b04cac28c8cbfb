#pragma once
// One way to the server: the server URL, the connection modes that reach it, the proxy on the
// way and why the way is not usable (0 when it is). Route detection produces routes, the
// connection settings manager caches them and the tunnels connect along them. A plain value,
// copied freely between threads; a copy or assignment treats the proxy's diagnostic text as
// the proxy description does.

#include "ErrorID.h"
#include "transport/Url.h"
#include "transport/detection/ProxyEnums.h"
#include "transport/detection/ProxyProperty.h"

#include <iosfwd>

namespace sl {

class Route {
public:
    Route() = default;
    // A route that only reports a failure.
    explicit Route(hx::ErrorID lastError) : mLastError(lastError) {}

    Url mUrl;
    CONNECTION_MODI mMode = UNDEFINED_MODE;
    ProxyProperty mProxy;
    hx::ErrorID mLastError = hx::NoError;
};

// Labelled lines for the log (the proxy indented one level deeper, without credentials); the
// last line has no line end.
std::ostream& operator<<(std::ostream& os, const Route& route);

} // namespace sl
