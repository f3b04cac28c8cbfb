#pragma once
// The fixture of the end-to-end tests in which a supporter views the shared screen: the shared
// display of VncServerOnTheServer as the customer's, and the supporter with a server connection
// of his own whose VNC viewer endpoint connects to the address the customer's side publishes.
// The including source defines MELKO_WATCHRUN_PATH and MELKO_QUVVNCSERVER_PATH.

#include "e2e/VncServerOnTheServer.h"
#include "remote_access/vnc/VncRemoteAccessEndpoint.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

namespace test_support {

class VncViewerOnTheServer : public VncServerOnTheServer {
protected:
    void SetUp() override
    {
        VncServerOnTheServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(supporter.start()) << supporter.connection().lastError();
    }
    void TearDown() override
    {
        closeViewer();
        VncServerOnTheServer::TearDown();
    }

    // The supporter's viewer connected to the address; false when it failed.
    bool connectViewer(const sl::Url& address)
    {
        viewer = boost::make_shared<service::VncRemoteAccessEndpoint>(*supporter.services());
        viewer->connect(
            address, [this] { viewerConnected = true; }, [this](hx::ErrorID error) { viewerError = error; });
        return pumpUntil([&] { return viewerConnected || viewerError != hx::NoError; }, 60) && viewerConnected;
    }
    void closeViewer()
    {
        if (viewer)
            viewer->disconnectAll();
        viewer.reset();
    }

    ServerConnectionRig supporter{server};
    boost::shared_ptr<service::VncRemoteAccessEndpoint> viewer;
    bool viewerConnected = false;
    hx::ErrorID viewerError = hx::NoError;
};

} // namespace test_support
