// The JSON-RPC endpoint against the test connection server's JSON-RPC component with one of
// its faults switched on: a silent server, a result that is no array, an answer with a call
// number never sent (each ends the call by its time-out on the stepped test clock, never by
// a success) and an answer past the stream cap (the channel closes and the call fails once
// with sl_ConnectionClosed, nothing hangs).
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"

#include "support/CallRecorder.h"
#include "support/Eventually.h"
#include "support/JsonRpcTestServer.h"
#include "support/SteppedTimer.h"
#include "support/TestNetwork.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <boost/scoped_ptr.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using service::middleware::Addr;
using service::middleware::JSON_ChannelFactory;
using service::middleware::LocalConnectionFactory;
using service::middleware::RpcEndpointOverTransportLayer;
using test_support::CallRecorder;

namespace {

// Polls without the worker, for up to `seconds` of real time.
template <class Condition> bool within(int seconds, const Condition& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class RpcServerFaults : public ::testing::Test {
protected:
    void connect(test_support::JsonRpcTestServer& server)
    {
        ASSERT_TRUE(server.ready());
        worker.run([&] {
            network = new test_support::TestNetwork(true);
            boost::scoped_ptr<JSON_ChannelFactory> factory(
                new LocalConnectionFactory(sl::Url("127.0.0.1", server.port), network));
            endpoint = new RpcEndpointOverTransportLayer(network, factory, 15000);
        });
        ASSERT_TRUE(test_support::eventually(worker, [&] { return endpoint->isConnected(); }));
    }
    void echo(CallRecorder& recorder)
    {
        worker.run([&] {
            endpoint->rpc(Addr("server", "loopback::echo"), R"(["t"])", recorder.onResult(), recorder.onFailure());
        });
    }
    uint32_t received()
    {
        uint32_t count = 0;
        worker.run([&] { count = endpoint->recMsgs(); });
        return count;
    }
    void TearDown() override
    {
        worker.run([&] {
            if (endpoint)
                endpoint->onShutdownBegin();
            endpoint.reset();
            network.reset();
        });
    }

    test_support::SteppedTimer stepped;
    test_support::Worker worker{"faults"};
    SmartPtr<test_support::TestNetwork> network;
    SmartPtr<RpcEndpointOverTransportLayer> endpoint;
};

class RpcServerUnusableAnswers : public RpcServerFaults, public ::testing::WithParamInterface<const char*> {};

// The server reads the call and answers nothing the endpoint can use: the call fails with
// sl_TimeOut between 15000 and about 16510 ms, and no result ever reaches it.
TEST_P(RpcServerUnusableAnswers, AnUnusableAnswerEndsTheCallByItsTimeOut)
{
    const std::string fault = GetParam();
    test_support::JsonRpcTestServer server({"--fault", fault});
    connect(server);
    CallRecorder call;
    echo(call);
    if (fault == "jsonrpc-silence")
        ASSERT_TRUE(within(5, [&] { return server.logged("received").size() == 1; }));
    else
        ASSERT_TRUE(within(5, [&] { return received() == 1; })) << "the faulty answer did not arrive";

    int elapsedTicks = 0;
    while (call.failures().empty() && elapsedTicks < 2000) {
        stepped.ticks(1);
        ++elapsedTicks;
        worker.run([] {});
    }
    EXPECT_GT(elapsedTicks * 16, 15000);
    EXPECT_LE(elapsedTicks * 16, 16510 + 16);
    EXPECT_EQ(call.failures(), (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
    EXPECT_TRUE(call.results().empty());
    worker.run([&] { EXPECT_TRUE(endpoint->isConnected()); });
}

INSTANTIATE_TEST_SUITE_P(Faults, RpcServerUnusableAnswers,
                         ::testing::Values("jsonrpc-silence", "jsonrpc-non-array-result", "jsonrpc-wrong-id"));

TEST_F(RpcServerFaults, AnAnswerPastTheStreamCapClosesTheChannelAndFailsTheCallOnce)
{
    test_support::JsonRpcTestServer server({"--fault", "jsonrpc-oversize"});
    connect(server);
    CallRecorder first, second;
    echo(first);
    worker.run([&] {
        endpoint->res(Addr("server", "loopback::echoMultiple"), R"(["x",2])", second.onResult(), second.onFailure());
    });
    // 64 MiB pass through the scanner first: a sanitizer build needs its time.
    ASSERT_TRUE(first.waitForOutcomes(1, 60) && second.waitForOutcomes(1, 60));
    EXPECT_EQ(first.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
    EXPECT_EQ(second.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
    worker.run([&] {
        EXPECT_FALSE(endpoint->isConnected());
        EXPECT_EQ(endpoint->pendingRpcCalls() + endpoint->pendingResCalls(), 0u);
    });
    stepped.ticks(1100);
    worker.run([] {});
    EXPECT_EQ(first.failures().size(), 1u);
    EXPECT_TRUE(first.results().empty() && second.results().empty());
}

} // namespace
