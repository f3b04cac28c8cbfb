#pragma once
// The fixture of the end-to-end tests of a shared screen, run as the command of the test
// connection server: an X display of the test's own, the server connection as the system builds
// it, and the VNC server program with "watchrun" in their places below an application folder, as
// an installation has them; the VNC server service and the port redirection start on request.
// The including source defines MELKO_WATCHRUN_PATH and MELKO_QUVVNCSERVER_PATH.

#include "e2e/ServerConnectionRig.h"
#include "io/Path.h"
#include "network/PortRedirectionServiceImpl.h"
#include "remote_access/vnc/VncServerServiceImpl.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_support {

class VncServerOnTheServer : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_FALSE(display.name().empty()) << display.failure();
        ::setenv("DISPLAY", display.name().c_str(), 1);
        // A runner in a Wayland session hands on its WAYLAND_DISPLAY, which stops x11vnc at once.
        ::unsetenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(rig.start()) << rig.connection().lastError();
        ::mkdir((app / "bin").c_str(), 0700);
        ::mkdir((app / "Helpers").c_str(), 0700);
        ASSERT_EQ(0, ::symlink(MELKO_WATCHRUN_PATH, (app / "bin/watchrun").c_str()));
        ASSERT_EQ(0, ::symlink(MELKO_QUVVNCSERVER_PATH, (app / "Helpers/quvvncserver").c_str()));
        mSavedApplicationDirectory = hx::io::Path::mApplicationDirectory;
        hx::io::Path::mApplicationDirectory = app / "bin/";
    }
    void TearDown() override
    {
        vnc.reset();
        redirection.reset();
        hx::io::Path::mApplicationDirectory = mSavedApplicationDirectory;
    }
    // The services start the program once the VNC service is asked for.
    void startServices()
    {
        rig.services()->registerType<service::PortRedirectionServiceImpl>();
        rig.services()->registerType<service::VncServerServiceImpl>();
        redirection = rig.services()->instance<service::PortRedirectionServiceImpl>();
        rig.rpc();
        vnc = rig.services()->instance<service::VncServerServiceImpl>();
    }

    e2e_support::TestServer server;
    EnvGuard wayland{"WAYLAND_DISPLAY"};
    VirtualDisplay display;
    ServerConnectionRig rig{server};
    TempFolder app;
    SmartPtr<service::PortRedirectionServiceImpl> redirection;
    SmartPtr<service::VncServerServiceImpl> vnc;

private:
    std::string mSavedApplicationDirectory;
};

} // namespace test_support
