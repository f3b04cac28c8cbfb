#pragma once
// The service that runs the VNC server program of this login session and forwards its port
// through the server connection. It announces a change (notifyChange) when its addresses,
// its running state or its last error change; notifyChange may be called from outside to make
// it announce its present state. Looked up as "VncServerService" on the main thread.

#include "service/Service.h"
#include "ErrorID.h"
#include "transport/Url.h"

namespace service {

class VncServerService : public Service {
public:
    static constexpr const char* cTypeName = "VncServerService";

    // "vnc://127.0.0.1:<port>" with the program's password as pass phrase while the program
    // runs; otherwise empty.
    virtual sl::Url localUrl() const = 0;
    // The server-side end of the port forwarding; empty until it stands and after it failed.
    virtual sl::Url serverUrl() const = 0;
    // The last error of the start, the program or the forwarding; 0 when none.
    virtual hx::ErrorID lastError() const = 0;
    // Between the creation and the shutdown.
    virtual bool isAlive() const = 0;
    // The forwarding stands.
    virtual bool isRunning() const = 0;
};

} // namespace service
