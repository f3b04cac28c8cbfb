// The client's JSON-RPC stack against the test connection server, run as the command of
// `testing/connection-server run -- …`: an `ssh -D` to the server's sshd with the published
// client key gives the SOCKS5 proxy, through which the RPC service reaches 127.0.0.1:8123
// inside the server's network namespace. The server's call log and faults are read and set
// through its control socket.
#include "rpc/LoopbackService.h"

#include "e2e/ConnectionServerAccess.h"
#include "support/CallRecorder.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>

#include <atomic>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using service::LoopbackService;
using test_support::control;
using test_support::fault;
using test_support::logged;

namespace {

const std::string cHome = "studio.local.$3e8";

class ConnectionServerRpc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::freshServer()) << "run under testing/connection-server run";
        ASSERT_TRUE(forward.ready);
    }
    void start()
    {
        services.start([](service::ServiceRepository& repository) { repository.registerType<LoopbackService>(); });
        services.worker.run([&] { loopback = services.repository->instance<LoopbackService>(); });
    }
    void TearDown() override
    {
        services.worker.run([&] { loopback.reset(); });
        services.stop();
    }

    test_support::ServerDynamicForward forward;
    test_support::ServiceHarness services{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
    SmartPtr<LoopbackService> loopback;
};

TEST_F(ConnectionServerRpc, BringUpEchoesAndTheServersOwnCallAreByteExact)
{
    start();
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    std::vector<std::string> texts;
    test_support::CallRecorder failures;
    services.worker.run([&] {
        EXPECT_EQ(services.rpc->home(), cHome);
        loopback->echoMultiple("x", 3, [&texts](const std::string& text) { texts.push_back(text); }, failures.onFailure());
        services.rpc->rpc2server("nobody::here", "[]", {}, failures.onFailure());
    });
    ASSERT_TRUE(failures.waitForOutcomes(2));
    EXPECT_EQ(failures.failures(), (std::vector<hx::ErrorID>{hx::sl_EndOfStream, hx::sl_UnknownMethod}));
    services.worker.run([&] { EXPECT_EQ(texts, (std::vector<std::string>(3, "x"))); });

    const rapidjson::Document own = control(R"({"op":"jsonrpc_call","home":")" + cHome + R"(","params":["ping"]})");
    ASSERT_TRUE(own.HasMember("answer") && own["answer"].IsObject());
    rapidjson::StringBuffer answer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(answer);
    own["answer"].Accept(writer);
    EXPECT_EQ(std::string(answer.GetString()).rfind(R"({"result":["ping"],"id":["server",)", 0), 0u);

    const std::vector<std::string> received = logged("received");
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], "{\"method\":\"server/utils::getServerTime\",\"params\":[],\"id\":[\"\",0]}\n");
    const std::vector<std::string> sent = logged("sent");
    EXPECT_NE(std::find(sent.begin(), sent.end(), "{\"error\":[100121,\"sl_UnknownMethod\"],\"id\":[\"" + cHome + "\",3]}\n"),
              sent.end());
}

TEST_F(ConnectionServerRpc, RefusedBindingsGiveNewCandidatesAndADroppedCallFailsWithTheConnection)
{
    control(R"({"op":"jsonrpc_refuse_binds","count":2})");
    start();
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    services.worker.run([&] {
        EXPECT_EQ(services.rpc->home().rfind(cHome + "_", 0), 0u);
        EXPECT_EQ(services.rpc->home().size(), cHome.size() + 2);
    });
    fault("jsonrpc-drop-mid-call", true);
    test_support::CallRecorder failures;
    services.worker.run([&] { loopback->echo("t", {}, failures.onFailure()); });
    ASSERT_TRUE(failures.waitForOutcomes(1));
    EXPECT_EQ(failures.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
    fault("jsonrpc-drop-mid-call", false);
}

TEST_F(ConnectionServerRpc, ByteWiseAnswersAndABadTimeTextLeaveTheCalendarClock)
{
    fault("jsonrpc-byte-splits", true);
    fault("jsonrpc-bad-time", true);
    start();
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    services.worker.run([&] {
        EXPECT_EQ(services.rpc->sessionServerTimeOffsetMs(), 0);
        EXPECT_LE(std::llabs(services.rpc->currentServerTime().seconds - hx::time::DateTime::Current().seconds), 2);
    });
    fault("jsonrpc-byte-splits", false);
    fault("jsonrpc-bad-time", false);
}

// Whether the service announced a change while it was not connected.
struct DisconnectionWatch : hx::delegate::CallBack {
    explicit DisconnectionWatch(const service::RpcService& rpc) : rpc(rpc) {}
    void onChange()
    {
        if (!rpc.isConnected())
            sawDisconnected = true;
    }
    const service::RpcService& rpc;
    std::atomic<bool> sawDisconnected{false};
};

TEST_F(ConnectionServerRpc, AnAnswerPastTheStreamCapClosesTheChannelAndFailsTheCallOnce)
{
    start();
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    fault("jsonrpc-oversize", true);
    test_support::CallRecorder call;
    // Seen at the service's announcement: by the time the test looks, the service may have
    // bound again over a new channel.
    DisconnectionWatch watch(*services.rpc);
    services.worker.run([&] {
        services.rpc->getChangeEvent().connect(&watch, &DisconnectionWatch::onChange);
        // 64 MiB pass through ssh and the scanner first, which on a loaded machine can take
        // longer than the call time-out: only the closed channel may end this call.
        services.rpc->setTimeOutMs(0xFFFFFFFF);
        loopback->echo("t", call.onResult(), call.onFailure());
    });
    ASSERT_TRUE(call.waitForOutcomes(1, 90));
    fault("jsonrpc-oversize", false);
    EXPECT_EQ(call.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
    EXPECT_TRUE(services.eventually([&] { return watch.sawDisconnected.load(); }));
    services.worker.run([&] { services.rpc->getChangeEvent().disconnect(&watch); });
}

} // namespace
