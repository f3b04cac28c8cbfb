// The VNC server service as the domain model builds it, end to end against the test connection
// server, run as its command: the real VNC server program over x11vnc on an X display of the
// test's own, the port redirection over the real server connection, and `vncsnapshot` pointed
// at the server-side address the service publishes, with the service's password: the viewer
// sees the checkerboard drawn on the display, and a wrong password is refused.
#include "e2e/VncServerOnTheServer.h"
#include "support/VncScreenPattern.h"

#include <gtest/gtest.h>

#include <string>

using test_support::pumpUntil;

namespace {

using VncServerE2E = test_support::VncServerOnTheServer;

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
