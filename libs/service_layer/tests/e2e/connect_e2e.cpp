// The server connection as the system builds it against the test connection server, run as
// the command of `testing/connection-server run -- …`: the real SSH network, the handshake's
// check.json and services.json fetched through the SOCKS5 port, and the RPC service bound over
// 127.0.0.1:8123 through the same port; a refused direct port leads, by route detection on its
// worker, through the HTTPS tunnel, a refused HTTPS front too through the HTTP tunnel, a killed
// sshd ends the connection, and the web service's refusals end the attempt. The connection
// carries the port redirection's remote forwardings: a local service is reached at the port the
// server announced. The SOCKS5 port serves this user's processes only. An answer given right
// before the client ends reaches the server before the connection goes.
#include "e2e/ConnectionServerAccess.h"
#include "e2e/ServerConnectionRig.h"
#include "network/PortRedirectionServiceImpl.h"
#include "network/WebAccessService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>

using test_support::pumpUntil;
using Handshake = test_support::ServerConnectionRig::Handshake;

namespace {

class ConnectE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(rig.start()) << rig.connection().lastError();
    }

    // Connected, with the RPC service bound; then a disconnect ends it with 100203.
    void expectUsableUntilDisconnect()
    {
        Handshake& connection = rig.connection();
        EXPECT_TRUE(connection.isConnected());
        EXPECT_EQ(connection.state(), Handshake::CONNECTED);
        EXPECT_EQ(connection.localSocks5_IP().getServer(), "127.0.0.1");
        EXPECT_EQ(connection.getS3BucketName(), "melko-test");
        EXPECT_EQ(connection.getPortalBaseUrl().getServer(), "portal.melko.test");
        SmartPtr<service::RpcServiceImpl> rpc = rig.rpc();
        EXPECT_TRUE(pumpUntil([&] { return rpc->isConnected(); }));
        connection.disconnect();
        EXPECT_TRUE(pumpUntil([&] { return connection.isClosed(); }));
        EXPECT_EQ(connection.lastError(), hx::sl_DisconnectByUser);
        EXPECT_FALSE(connection.isConnected());
    }

    e2e_support::TestServer server;
    test_support::ServerConnectionRig rig{server};
};

// What another account meets at 127.0.0.1:port when it greets a SOCKS5 proxy there.
enum class Greeting { ClosedUnanswered = 0, Answered = 1, NotConnected = 2, Silent = 3, NoSuchAccount = 4 };

// The greeting is sent by a child that has become "nobody" (65534); only system calls run
// between its fork and its end.
Greeting greetAsNobody(const sl::Url& socks)
{
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(static_cast<int>(Greeting::NoSuchAccount));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(socks.getPortAsInt()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(static_cast<int>(Greeting::NotConnected));
        ::send(fd, "\x05\x01\x00", 3, MSG_NOSIGNAL);
        pollfd answer{fd, POLLIN, 0};
        if (::poll(&answer, 1, 5000) != 1)
            ::_exit(static_cast<int>(Greeting::Silent));
        char reply[2];
        ::_exit(static_cast<int>(::recv(fd, reply, sizeof reply, 0) > 0 ? Greeting::Answered
                                                                        : Greeting::ClosedUnanswered));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Greeting::NoSuchAccount;
    return static_cast<Greeting>(WEXITSTATUS(status));
}

} // namespace

// Whoever uses the SOCKS5 port acts as this computer's SSH login towards the server.
TEST_F(ConnectE2E, AnotherAccountIsClosedUnansweredAtTheSocks5PortWhileThisProcessStillUsesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another account needs root";
    ASSERT_EQ(rig.connect(server.sshPort()), hx::NoError);
    const sl::Url socks = rig.connection().localSocks5_IP();
    EXPECT_EQ(greetAsNobody(socks), Greeting::ClosedUnanswered) << socks.toStringAsIP();

    struct Download {
        bool done = false;
        std::string body;
        hx::ErrorID failure = hx::NoError;
    };
    const auto download = std::make_shared<Download>();
    rig.services()->instance<service::WebAccessService>()->download(
        QUrl("http://127.0.0.1:8080/services.json"), 0,
        [download](service::WebAccessService::ByteArrayPtr bytes) {
            download->body = bytes->toStdString();
            download->done = true;
        },
        [download](hx::ErrorID e) {
            download->failure = e;
            download->done = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return download->done; }));
    EXPECT_EQ(download->failure, hx::NoError);
    EXPECT_NE(download->body.find("s3BucketName"), std::string::npos) << download->body;
    SmartPtr<service::RpcServiceImpl> rpc = rig.rpc();
    EXPECT_TRUE(pumpUntil([&] { return rpc->isConnected(); }));
}

TEST_F(ConnectE2E, ConnectsDirectlyPassesTheHandshakeAndBindsTheRpcService)
{
    ASSERT_EQ(rig.connect(server.sshPort()), hx::NoError);
    EXPECT_EQ(rig.keepAlivePeriod(), 60000u);
    expectUsableUntilDisconnect();
}

TEST_F(ConnectE2E, ThePortRedirectionMakesALocalServiceReachableOnTheServer)
{
    ASSERT_EQ(rig.connect(server.sshPort()), hx::NoError);
    e2e_support::EchoServer local("127.0.0.1");
    // The loss of the forwarding is told too, when the connection ends after the test.
    struct Outcome {
        bool answered = false;
        std::string forwarded;
        hx::ErrorID failure = hx::NoError;
    };
    const auto outcome = std::make_shared<Outcome>();
    // The port redirection as the domain model builds it over this connection: it learns the
    // server's address through the RPC session first.
    rig.services()->registerType<service::PortRedirectionServiceImpl>();
    const SmartPtr<service::PortRedirectionServiceImpl> redirection =
        rig.services()->instance<service::PortRedirectionServiceImpl>();
    SmartPtr<service::RpcServiceImpl> rpc = rig.rpc();
    ASSERT_TRUE(pumpUntil([&] { return redirection->isWorking() && !redirection->serverAddress().empty(); }))
        << "rpc " << rpc->isConnected();
    redirection->addRemotePortForwarding(
        sl::Url("127.0.0.1", static_cast<unsigned>(local.port())),
        [outcome](const sl::Url& url) {
            outcome->forwarded = url.toStringAsIP();
            outcome->answered = true;
        },
        [outcome](hx::ErrorID error) {
            outcome->failure = error;
            outcome->answered = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return outcome->answered; }));
    ASSERT_EQ(outcome->failure, hx::NoError);
    const std::string forwarded = outcome->forwarded;
    ASSERT_EQ(forwarded.rfind("127.0.0.1:", 0), 0u) << forwarded;
    const int port = std::stoi(forwarded.substr(forwarded.rfind(':') + 1));
    EXPECT_NE(port, local.port());
    EXPECT_EQ(e2e_support::roundTrip(port, "through the server connection"), "through the server connection");
}

TEST_F(ConnectE2E, ARefusedDirectPortLeadsThroughTheHttpsTunnel)
{
    // Nothing listens on the port after sshd's.
    ASSERT_EQ(rig.connect(server.sshPort() + 1), hx::NoError);
    EXPECT_EQ(rig.keepAlivePeriod(), 5000u);
    // Route detection ran on its worker and probed the HTTPS front, trusting the operator's root.
    const std::string detected = server.calls("detect");
    EXPECT_NE(detected.find("\"secure\": true"), std::string::npos) << detected;
    expectUsableUntilDisconnect();
}

TEST_F(ConnectE2E, ARefusedHttpsFrontTooLeadsThroughTheHttpTunnel)
{
    server.fault("front-https-refuse", true);
    ASSERT_EQ(rig.connect(server.sshPort() + 1), hx::NoError);
    EXPECT_EQ(rig.keepAlivePeriod(), 5000u);
    expectUsableUntilDisconnect();
    server.fault("front-https-refuse", false);
}

TEST_F(ConnectE2E, AKilledSshdLeavesTheConnectionInitializedWithTheError)
{
    ASSERT_EQ(rig.connect(server.sshPort()), hx::NoError);
    server.fault("ssh-kill", true);
    EXPECT_TRUE(pumpUntil([&] { return rig.connection().isClosed(); }));
    EXPECT_EQ(rig.connection().state(), Handshake::INITIALIZED);
    EXPECT_NE(rig.connection().lastError(), hx::NoError);
    EXPECT_FALSE(rig.connection().isConnected());
    server.fault("ssh-kill", false);
}

TEST_F(ConnectE2E, TheWebServicesRefusalsEndTheAttempt)
{
    struct Case {
        const char* fault;
        hx::ErrorID expected;
    };
    for (const Case& c : {Case{"web-version-old", hx::sl_ProtocollVersionToOld},
                          Case{"web-check-not-array", hx::hx_CouldNotReadFile},
                          Case{"web-try-again", hx::sl_ServerOverload}}) {
        SCOPED_TRACE(c.fault);
        server.fault(c.fault, true);
        EXPECT_EQ(rig.connect(server.sshPort()), c.expected);
        EXPECT_TRUE(pumpUntil([&] { return rig.connection().isClosed(); }));
        server.fault(c.fault, false);
    }
    // The pause the server asked for refuses the same server at once, without ssh.
    EXPECT_EQ(rig.connect(server.sshPort()), hx::sl_ServerOverload);
}

// The client's end answers a question the server relayed to it (the customer's refusal as his
// window closes) and takes its services down in the same turn: that answer still reaches the
// server, the last thing the asker hears of this client.
TEST_F(ConnectE2E, AnAnswerGivenRightBeforeTheClientEndsReachesTheServer)
{
    ASSERT_EQ(rig.connect(server.sshPort()), hx::NoError);
    SmartPtr<service::RpcServiceImpl> rpc = rig.rpc();
    ASSERT_TRUE(pumpUntil([&] { return rpc->isConnected(); }));
    service::middleware::RpcReceiver::FailureCallback refuse;
    rpc->rcv().registerHandler("EndE2E::question",
                               [&refuse](const std::string&, const service::middleware::RpcReceiver::SuccessCallback&,
                                         const service::middleware::RpcReceiver::FailureCallback& failure) {
                                   refuse = failure;
                               });
    const std::string request =
        R"({"op":"jsonrpc_call","home":")" + rpc->home() + R"(","method":"EndE2E::question","timeout":10})";
    rpc.reset();
    std::future<rapidjson::Document> asked =
        std::async(std::launch::async, [request] { return test_support::control(request); });
    ASSERT_TRUE(pumpUntil([&] { return !refuse.empty(); })) << "asked";
    refuse(hx::hx_UserCanceldAction);
    rig.end();
    const rapidjson::Document answer = asked.get();
    ASSERT_TRUE(answer.HasMember("answer") && answer["answer"].IsObject()) << "no answer reached the server";
    const rapidjson::Value& error = answer["answer"]["error"];
    ASSERT_TRUE(error.IsArray() && !error.Empty() && error[0].IsInt());
    EXPECT_EQ(error[0].GetInt(), hx::hx_UserCanceldAction);
}
