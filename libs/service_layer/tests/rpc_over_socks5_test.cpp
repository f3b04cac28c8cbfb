// The RPC service, the loopback echo and the endpoint against the JSON-RPC component of the
// test connection server, reached through real SOCKS5 proxies on loopback: microsocks with a
// login and OpenSSH's `ssh -D`. The server's call log shows the exact wire texts.
#include "rpc/LoopbackService.h"

#include "support/CallRecorder.h"
#include "support/JsonRpcTestServer.h"
#include "support/LoopbackPeers.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using service::LoopbackService;

namespace {

using test_support::cHome;

class RpcOverSocks5 : public ::testing::Test {
protected:
    // Brings the services up through the proxy and waits until the home name is bound.
    void bringUp(test_support::ServiceHarness& services)
    {
        services.start([](service::ServiceRepository& repository) { repository.registerType<LoopbackService>(); });
        ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
        services.worker.run([&] { loopback = services.repository->instance<LoopbackService>(); });
    }
    void echoes(test_support::ServiceHarness& services)
    {
        std::vector<std::string> texts;
        test_support::CallRecorder failures;
        services.worker.run([&] {
            EXPECT_EQ(services.rpc->home(), cHome);
            loopback->echoMultiple("x", 3, [&texts](const std::string& text) { texts.push_back(text); },
                                   failures.onFailure());
            services.rpc->rpc2server("nobody::here", "[]", {}, failures.onFailure());
        });
        ASSERT_TRUE(failures.waitForOutcomes(2));
        services.worker.run([&] {
            EXPECT_EQ(texts, (std::vector<std::string>(3, "x")));
            loopback.reset();
        });
        EXPECT_EQ(failures.failures(), (std::vector<hx::ErrorID>{hx::sl_EndOfStream, hx::sl_UnknownMethod}));
    }

    test_support::JsonRpcTestServer server;
    SmartPtr<LoopbackService> loopback;
};

TEST_F(RpcOverSocks5, ThroughMicrosocksWithALogin)
{
    ASSERT_TRUE(server.ready());
    test_support::MicrosocksProxy proxy("melko", "s3cret");
    ASSERT_TRUE(proxy.ready());
    sl::Url socks5("127.0.0.1", proxy.port);
    socks5.setLogin("melko");
    socks5.setPassphrase("s3cret");
    test_support::ServiceHarness services(sl::Url("127.0.0.1", server.port), socks5);
    bringUp(services);
    echoes(services);
    services.stop();

    const std::vector<std::string> received = server.logged("received");
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], "{\"method\":\"server/utils::getServerTime\",\"params\":[],\"id\":[\"\",0]}\n");
    EXPECT_EQ(received[1].rfind("{\"method\":\"server/auth::bindEndpoint\",\"params\":[\"" + cHome + "\",\"", 0), 0u);
    const std::vector<std::string> sent = server.logged("sent");
    EXPECT_NE(std::find(sent.begin(), sent.end(),
                        "{\"error\":[100121,\"sl_UnknownMethod\"],\"id\":[\"" + cHome + "\",3]}\n"),
              sent.end());
}

TEST_F(RpcOverSocks5, ThroughSshDynamicForwarding)
{
    ASSERT_TRUE(server.ready());
    test_support::SshDynamicForward forward;
    ASSERT_TRUE(forward.ready());
    test_support::ServiceHarness services(sl::Url("127.0.0.1", server.port), sl::Url("127.0.0.1", forward.port));
    bringUp(services);
    echoes(services);
    services.stop();
}

} // namespace
