#pragma once
// A VNC server service that runs no program and announces the two addresses the test gives
// it, empty until then: for the takers of the service (the OS-session resource), whose tests
// need no screen server. Main thread only.

#include "remote_access/VncServerService.h"

namespace service {

class VncServerServiceDouble : public VncServerService {
public:
    sl::Url localUrl() const override { return mLocal; }
    sl::Url serverUrl() const override { return mServer; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    bool isAlive() const override { return creationDone() && !shutdownBegun(); }
    bool isRunning() const override { return !mServer.getServer().empty(); }
    // Takes both addresses and announces a change.
    void announce(const sl::Url& local, const sl::Url& server)
    {
        mLocal = local;
        mServer = server;
        notifyChange();
    }

private:
    sl::Url mLocal;
    sl::Url mServer;
};

} // namespace service
