// The port redirection against the test connection server: the server's address from
// "utils::getServerAddress" through an `ssh -D`, the remote forwardings as real "-R" of the SSH
// tunnel to its sshd, shared by the requesters of one local address, lost together with the
// tunnel and cancelled at shutdown, pending requesters first. Run it as the command of
// `testing/connection-server run -- <this program>`; without that server every test skips.
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TunnelNetwork.h"
#include "network/PortRedirectionServiceImpl.h"
#include "support/ServerProgramTools.h"
#include "support/ServiceHarness.h"

// Last: its Qt headers define words the signals above use as names.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the requesters heard, in arrival order.
class Outcomes {
public:
    void add(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mTexts.push_back(text);
    }
    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mTexts;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mTexts.clear();
    }

private:
    std::mutex mLock;
    std::vector<std::string> mTexts;
};

class PortRedirectionE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server) || !test_support::freshServer())
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_TRUE(rpcRoute.ready);
        services = std::make_unique<test_support::ServiceHarness>(sl::Url("127.0.0.1", 8123),
                                                                  sl::Url("127.0.0.1", rpcRoute.port));
        services->worker.run([this] {
            tunnel = std::make_unique<sl::SSH_Tunnel>();
            tunnel->setKnownHostsFile(folder / "known_hosts");
        });
        ASSERT_TRUE(connectTunnel());
        services->start([this](service::ServiceRepository& repository) {
            network = new test_support::TunnelNetwork(*tunnel);
            repository.registerType(service::NetworkConnectionService::cTypeName,
                                    SmartPtr<service::Service>(network.get()));
            repository.registerType<service::PortRedirectionServiceImpl>();
        });
        services->worker.run([this] {
            redirection = services->repository->instance<service::PortRedirectionServiceImpl>();
        });
        ASSERT_TRUE(services->eventually([this] { return redirection->isWorking(); }) ||
                    services->eventually([this] { return redirection->isWorking(); }))
            << "rpc " << services->rpc->isConnected() << " tunnel " << network->isConnected() << " address '"
            << redirection->serverAddress() << "'";
    }
    void TearDown() override
    {
        if (!services)
            return;
        services->worker.run([this] {
            redirection.reset();
            network.reset();
        });
        services->stop();
        services->worker.run([this] { tunnel.reset(); });
    }

    bool connectTunnel()
    {
        bool connected = false;
        services->worker.run([this, &connected] {
            tunnel->connect(
                test_support::tunnelTarget(server), sl::ProxyProperty(), [&connected] { connected = true; },
                // A lost tunnel is a change of the connection.
                [this](hx::ErrorID) {
                    if (network)
                        network->notifyChange();
                },
                15000);
        });
        return services->eventually([&connected] { return connected; }) ||
               services->eventually([&connected] { return connected; });
    }
    // Asks for a remote forwarding of the local port for the requester `who`.
    void request(const std::string& who, int port)
    {
        redirection->addRemotePortForwarding(
            sl::Url("127.0.0.1", static_cast<unsigned>(port)),
            [this, who](const sl::Url& url) { outcomes.add(who + ":" + url.toStringAsIP()); },
            [this, who](hx::ErrorID error) { outcomes.add(who + ":" + std::to_string(error)); });
    }
    bool outcomesReach(size_t count)
    {
        return services->eventually([&] { return outcomes.texts().size() >= count; }) ||
               services->eventually([&] { return outcomes.texts().size() >= count; });
    }

    e2e_support::TestServer server;
    test_support::TempFolder folder;
    test_support::ServerDynamicForward rpcRoute;
    std::unique_ptr<test_support::ServiceHarness> services;
    std::unique_ptr<sl::SSH_Tunnel> tunnel;
    SmartPtr<test_support::TunnelNetwork> network;
    SmartPtr<service::PortRedirectionServiceImpl> redirection;
    Outcomes outcomes;
};

// Counts the announcements of the port redirection.
struct Announcements : hx::delegate::CallBack {
    void onChange() { ++count; }
    int count = 0;
};

TEST_F(PortRedirectionE2E, TheServerAddressIsStoredBareAndAnnouncedOnlyWhenItChanges)
{
    Announcements announcements;
    services->worker.run([&] { redirection->getChangeEvent().connect(&announcements, &Announcements::onChange); });
    struct Row {
        std::string texts, stored;
        int announcements;
    };
    const std::vector<Row> rows = {
        {R"(["\"127.0.0.1\""])", "127.0.0.1", 0},
        {R"(["\n127.0.0.1\n"])", "127.0.0.1", 0},
        {R"(["'10.0.0.9'"])", "10.0.0.9", 1},
        {R"([])", "10.0.0.9", 1}, // an empty list keeps the address
    };
    for (const Row& row : rows) {
        const rapidjson::Document set =
            test_support::control(R"({"op":"jsonrpc_server_addresses","texts":)" + row.texts + "}");
        ASSERT_TRUE(set.IsObject() && set.HasMember("ok") && set["ok"].GetBool()) << row.texts;
        const size_t answered = test_support::logged("sent").size();
        // Any change of the connection asks again.
        services->worker.run([this] { network->notifyChange(); });
        ASSERT_TRUE(services->eventually([&] { return test_support::logged("sent").size() > answered; }))
            << row.texts;
        // The server has sent its answer; the client takes it on a later turn of its thread.
        EXPECT_TRUE(services->eventually([&] {
            return redirection->serverAddress() == row.stored && announcements.count == row.announcements;
        })) << row.texts;
    }
    test_support::control(R"({"op":"jsonrpc_server_addresses","texts":["127.0.0.1"]})");
    services->worker.run([&] { announcements.disconnect_all(); });
}

// ssh takes an IPv6 address in a forwarding only in brackets: the server's address in either
// form gets its listener there.
TEST_F(PortRedirectionE2E, AServerAddressInIPv6FormGetsTheForwarding)
{
    const size_t asked = test_support::logged("sent").size();
    test_support::control(R"({"op":"jsonrpc_server_addresses","texts":["::1"]})");
    services->worker.run([this] { network->notifyChange(); });
    ASSERT_TRUE(services->eventually([&] { return test_support::logged("sent").size() > asked; }));
    ASSERT_TRUE(services->eventually([this] { return redirection->serverAddress() == "::1"; }));
    e2e_support::EchoServer local("127.0.0.1");
    services->worker.run([&] { request("v6", local.port()); });
    ASSERT_TRUE(outcomesReach(1));
    const std::string answer = outcomes.texts().front();
    ASSERT_EQ(answer.rfind("v6:::1:", 0), 0u) << answer;
    EXPECT_TRUE(test_support::server_program::answersOnIpv6Loopback(std::stoi(answer.substr(answer.rfind(':') + 1)))) << answer;
    test_support::control(R"({"op":"jsonrpc_server_addresses","texts":["127.0.0.1"]})");
}

TEST_F(PortRedirectionE2E, RequestersOfOneLocalServiceShareOneForwardingUntilTheTunnelIsLost)
{
    services->worker.run([this] { EXPECT_EQ(redirection->serverAddress(), "127.0.0.1"); });
    e2e_support::EchoServer local("127.0.0.1");
    services->worker.run([&] {
        request("first", local.port());
        request("second", local.port());
        EXPECT_EQ(network->remoteRequests, 1);
    });
    ASSERT_TRUE(outcomesReach(2));
    const std::vector<std::string> answers = outcomes.texts();
    const std::string serverUrl = answers[0].substr(answers[0].find(':') + 1);
    EXPECT_EQ(answers, (std::vector<std::string>{"first:" + serverUrl, "second:" + serverUrl}));
    const int serverPort = std::stoi(serverUrl.substr(serverUrl.rfind(':') + 1));
    EXPECT_EQ(e2e_support::roundTrip(serverPort, "through the server"), "through the server");

    // The tunnel goes: both requesters hear it, with the tunnel's code.
    outcomes.clear();
    services->worker.run([this] { tunnel->disconnect(); });
    ASSERT_TRUE(outcomesReach(2));
    const std::string code = std::to_string(hx::sl_DisconnectByUser);
    EXPECT_EQ(outcomes.texts(), (std::vector<std::string>{"first:" + code, "second:" + code}));
    ASSERT_TRUE(services->eventually([this] { return !redirection->isWorking(); }));
}

TEST_F(PortRedirectionE2E, ShutdownCancelsThePendingRequesterFirstThenTheEstablishedOne)
{
    e2e_support::EchoServer established("127.0.0.1"), pending("127.0.0.1");
    services->worker.run([&] { request("established", established.port()); });
    ASSERT_TRUE(outcomesReach(1));
    outcomes.clear();
    // The "-R" of the second request cannot have been answered before the shutdown that is
    // queued right behind it.
    services->worker.run([&] { request("pending", pending.port()); });
    services->worker.run([this] { redirection->onShutdownBegin(); });
    ASSERT_TRUE(outcomesReach(2));
    const std::string cancelled = std::to_string(hx::hx_UserCanceldAction);
    EXPECT_EQ(outcomes.texts(), (std::vector<std::string>{"pending:" + cancelled, "established:" + cancelled}));
}

} // namespace
