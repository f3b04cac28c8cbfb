// The VNC server service as the domain model builds it, end to end against the test connection
// server, run as its command: the real VNC server program over x11vnc on an X display of the
// test's own, the port redirection over the real server connection, and `vncsnapshot` pointed
// at the server-side address the service publishes, with the service's password: the viewer
// sees the checkerboard drawn on the display, and a wrong password is refused.
#include "e2e/ServerConnectionRig.h"
#include "io/Path.h"
#include "network/PortRedirectionServiceImpl.h"
#include "remote_access/vnc/VncServerServiceImpl.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"
#include "support/VncScreenPattern.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using test_support::pumpUntil;

namespace {

class VncServerE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_FALSE(display.name().empty()) << display.failure();
        ::setenv("DISPLAY", display.name().c_str(), 1);
        ASSERT_TRUE(rig.start()) << rig.connection().lastError();
        // The program's place below the application folder, as an installation has it.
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
    // Without -noreset the server would reset the pattern when its painter disconnects.
    test_support::VirtualDisplay display{{"-screen", "0", "640x480x24", "-noreset"}};
    test_support::ServerConnectionRig rig{server};
    test_support::TempFolder app;
    SmartPtr<service::PortRedirectionServiceImpl> redirection;
    SmartPtr<service::VncServerServiceImpl> vnc;

private:
    std::string mSavedApplicationDirectory;
};

} // namespace

TEST_F(VncServerE2E, AViewerOnTheServerSideSeesTheSharedDisplayThroughTheServerConnection)
{
    ASSERT_TRUE(test_support::drawPattern(app));
    ASSERT_EQ(rig.connect(server.sshPort()), hx::NoError);
    startServices();
    ASSERT_TRUE(pumpUntil([&] { return !vnc->serverUrl().getServer().empty(); }, 60))
        << "local " << vnc->localUrl().toStringAsIP() << " error " << vnc->lastError() << " redirection "
        << redirection->isWorking();
    const sl::Url published = vnc->serverUrl();
    const std::string password = vnc->localUrl().getPassphrase();
    ASSERT_EQ(password.size(), 8u);
    EXPECT_EQ(published.getServer(), redirection->serverAddress());
    EXPECT_NE(published.getPort(), vnc->localUrl().getPort()) << "the server's own port";
    const int port = std::stoi(published.getPort());

    ASSERT_EQ(0, test_support::snapshot(app, port, password, app / "screen.jpg"));
    EXPECT_EQ(0, test_support::patternMismatches(test_support::readFile(app / "screen.jpg")));
    EXPECT_NE(0, test_support::snapshot(app, port, password == "aaaaaaaa" ? "bbbbbbbb" : "aaaaaaaa",
                                        app / "refused.jpg"));
}
