// The client's JSON-RPC stack against the test connection server, run as the command of
// `testing/connection-server run -- …`: an `ssh -D` to the server's sshd with the published
// client key gives the SOCKS5 proxy, through which the RPC service reaches 127.0.0.1:8123
// inside the server's network namespace. The server's call log and faults are read and set
// through its control socket.
#include "rpc/LoopbackService.h"

#include "support/CallRecorder.h"
#include "support/LoopbackPeers.h"
#include "support/ServiceHarness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using service::LoopbackService;

namespace {

const std::string cHome = "studio.local.$3e8";

rapidjson::Document readDocument(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    return document;
}

// The $MELKO_TEST_SERVER document.
rapidjson::Document serverInfo()
{
    const char* path = std::getenv("MELKO_TEST_SERVER");
    std::ifstream file(path ? path : "");
    std::stringstream text;
    text << file.rdbuf();
    return readDocument(text.str());
}

// One request on the control socket; the answer document.
rapidjson::Document control(const std::string& request)
{
    const rapidjson::Document info = serverInfo();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", info["control"].GetString());
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = request + "\n";
        ::send(fd, line.data(), line.size(), 0);
        char buffer[65536];
        while (answer.find('\n') == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return readDocument(answer);
}

// The texts the JSON-RPC component logged for the event, in order.
std::vector<std::string> logged(const std::string& event)
{
    const rapidjson::Document answer = control(R"({"op":"calls","component":"jsonrpc"})");
    std::vector<std::string> texts;
    if (!answer.HasMember("calls"))
        return texts;
    for (const auto& entry : answer["calls"].GetArray())
        if (entry.HasMember("event") && event == entry["event"].GetString())
            texts.push_back(entry["text"].GetString());
    return texts;
}

void fault(const std::string& name, bool on)
{
    control(R"({"op":"fault","name":")" + name + R"(","on":)" + (on ? "true" : "false") + "}");
}

// `ssh -N -D` on a free loopback port to the server's sshd with the published client key.
class ServerDynamicForward {
public:
    ServerDynamicForward()
    {
        const rapidjson::Document info = serverInfo();
        const auto& sshd = info["components"]["sshd"];
        const std::string host = sshd["host"].GetString();
        test_support::writeFile(mFolder / "known_hosts", "[" + host + "]:" + std::to_string(sshd["port"].GetInt()) + " " +
                                                              sshd["host_key"].GetString() + "\n");
        port = test_support::freeLoopbackPort();
        mSsh = std::make_unique<test_support::PeerProcess>(std::vector<std::string>{
            "ssh", "-N", "-D", "127.0.0.1:" + std::to_string(port), "-p", std::to_string(sshd["port"].GetInt()), "-i",
            sshd["client_key"].GetString(), "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o",
            "UserKnownHostsFile=" + (mFolder / "known_hosts"), "-o", "StrictHostKeyChecking=yes", "-o",
            "ExitOnForwardFailure=yes", "-l", sshd["user"].GetString(), host});
        ready = mSsh->started() && test_support::acceptsConnections(port);
    }

    unsigned short port = 0;
    bool ready = false;

private:
    test_support::TempFolder mFolder;
    std::unique_ptr<test_support::PeerProcess> mSsh;
};

class ConnectionServerRpc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::getenv("MELKO_TEST_SERVER")) << "run under testing/connection-server run";
        control(R"({"op":"clear_calls"})");
        control(R"({"op":"jsonrpc_forget_names"})");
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

    ServerDynamicForward forward;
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

TEST_F(ConnectionServerRpc, AnAnswerPastTheStreamCapClosesTheChannelAndFailsTheCallOnce)
{
    start();
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    fault("jsonrpc-oversize", true);
    test_support::CallRecorder call;
    services.worker.run([&] {
        // 64 MiB pass through ssh and the scanner first, which on a loaded machine can take
        // longer than the call time-out: only the closed channel may end this call.
        services.rpc->setTimeOutMs(0xFFFFFFFF);
        loopback->echo("t", call.onResult(), call.onFailure());
    });
    ASSERT_TRUE(call.waitForOutcomes(1, 90));
    fault("jsonrpc-oversize", false);
    EXPECT_EQ(call.failures(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
    services.worker.run([&] { EXPECT_FALSE(services.rpc->isConnected()); });
}

} // namespace
