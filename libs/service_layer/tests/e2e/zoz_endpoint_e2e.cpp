// The ZOZ viewer endpoint end to end against the test connection server, run as its command:
// the sharing computer listens on another loopback address with a session token, and the
// endpoint reaches it through the real server connection's SOCKS5 port with the URL's
// passphrase as that token; the painted picture equals the sharer's screen, input reaches the
// sharer's homes, a resize brings a new picture.
#include "e2e/ServerConnectionRig.h"
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "support/ZozSharer.h"
#include "support/ZozViewerRun.h"

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>

#include <memory>
#include <string>

namespace {

class ZozEndpointE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(rig.start()) << rig.connection().lastError();
        ASSERT_EQ(rig.connect(server.sshPort()), hx::NoError);
    }

    e2e_support::TestServer server;
    test_support::ServerConnectionRig rig{server};
};

} // namespace

TEST_F(ZozEndpointE2E, ReachesTheSharerThroughTheServerConnectionsSocks5WithTheSessionToken)
{
    const std::string token = "zoz-session-7";
    test_support::ZozSharer sharer("127.0.0.2",
                                   boost::bind(&sl::SourceSinkChannelFactory::createTcpIpStackWithSessionToken,
                                               boost::placeholders::_1, boost::placeholders::_2, token));
    ASSERT_TRUE(sharer.listening());
    auto endpoint = std::make_unique<service::ZozRemoteAccessEndpoint>(*rig.services());
    test_support::runZozViewerSession(*endpoint, sharer, token);
    endpoint.reset();
}
