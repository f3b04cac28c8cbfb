#pragma once
// The VNC server service of this program until the VNC server program over x11vnc exists: a
// double that runs no program and announces the two addresses it is given, empty until then.
// Registered by the domain-model builder, so a published session offers no screen sharing and
// says so once in the log; tests give it addresses. Main thread only.

#include "remote_access/VncServerService.h"

namespace service {

class VncServerServiceDouble : public VncServerService {
public:
    void onCreationDone() override;

    sl::Url localUrl() const override { return mLocal; }
    sl::Url serverUrl() const override { return mServer; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    bool isAlive() const override { return creationDone() && !shutdownBegun(); }
    bool isRunning() const override { return !mServer.getServer().empty(); }
    // Takes both addresses and announces a change.
    void announce(const sl::Url& local, const sl::Url& server);

private:
    sl::Url mLocal;
    sl::Url mServer;
};

} // namespace service
