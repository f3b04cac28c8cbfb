// An attached process from end to end, run as the command of `testing/connection-server run
// -- …`: client A's supporter holds an open session of his case and client B's customer, who
// joined it on the computer that runs it, presents after granting him access. A calls
// "runAsAttached" of /bin/cat on B's OS-session resource; B's process server starts the real
// client program in its process-execution mode from an argument vector, the agent records
// itself in the user's store, B's table takes the entry, and the port redirection forwards the
// agent's listener through the real "-R" of an SSH tunnel to the server's sshd, at the server
// address the server names (127.0.0.2, not a loopback address of the endpoint's own). The
// address reaches A in B's published process URLs; A's process object connects its endpoint
// through the SOCKS5 port of its server connection, sees its input echoed as output chunk 0,
// reads the bytes C3 A4 as "ä" once the codec is UTF-8 and terminates the command; the agent
// ends, and B's next scan removes the record and the entry and announces it, so A's URLs lose
// the process too.
#include "e2e/SessionOnTheServer.h"
#include "e2e/TunnelNetwork.h"

#include "domainmodel/resource/ComputerResources.h"
#include "domainmodel/resource/Ps.h"
#include "io/SettingsPersister.h"
#include "network/PortRedirectionServiceImpl.h"
#include "remote_process/PsClientService.h"
#include "remote_process/ProcessOutput.h"
#include "service/private/PsServerServiceImpl.h"
#include "support/QtLeakSuppressions.h"

#include <QCoreApplication>
#include <QSettings>

// Last: its Qt headers define words the signals above use as names.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

// The address the server names for its forwardings: the sshd's own, which the supporter's
// endpoint reaches only through his SOCKS5 port.
constexpr const char* cServerAddress = "127.0.0.2";

// The folders of the user's store and data for this process and the agents it starts, which
// inherit its environment; the process takes the client program's names, so that both find
// the records' change counter in the same data folder. A base of the fixture, so that the
// folders go only after both clients, whose settings are written into them until they end.
class AgentHome {
public:
    AgentHome()
    {
        ::setenv("XDG_CONFIG_HOME", mConfig.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", mData.path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", mRuntime.path().c_str(), 1);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(mConfig.path()));
        QCoreApplication::setOrganizationName(SettingsPersister::cOrganisation);
        QCoreApplication::setApplicationName("quvenal client");
        // The agent makes a Qt application.
        ::setenv("LSAN_OPTIONS", test_support::childLeakOptions(mRuntime.path()).c_str(), 1);
    }

private:
    test_support::EnvGuard mConfigGuard{"XDG_CONFIG_HOME"}, mDataGuard{"XDG_DATA_HOME"},
        mRuntimeGuard{"XDG_RUNTIME_DIR"}, mLeakGuard{"LSAN_OPTIONS"};
    test_support::TempFolder mConfig, mData, mRuntime;
};

// The argument vector the process was started with.
std::vector<std::string> argumentsOf(int64_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

class ConnectionServerAttachedProcess : protected AgentHome, public test_support::SessionOnTheServer {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        test_support::control(std::string(R"({"op":"jsonrpc_server_addresses","texts":[")") + cServerAddress + "\"]}");
        ASSERT_TRUE(connectTunnel());
        b.moreServices = [this](::service::ServiceRepository& services) {
            network = new test_support::TunnelNetwork(*tunnel);
            services.registerType(::service::NetworkConnectionService::cTypeName,
                                  SmartPtr<::service::Service>(network.get()));
            services.registerType<::service::PortRedirectionServiceImpl>();
            services.registerType<::service::PsServerServiceImpl>();
        };
        // The supporter's server connection is the `ssh -D` his objects already use.
        a.moreServices = [this](::service::ServiceRepository& services) {
            services.registerType(::service::NetworkConnectionService::cTypeName,
                                  SmartPtr<::service::Service>(a.services.network.get()));
            services.registerType<::service::PsClientService>();
        };
        ASSERT_NO_FATAL_FAILURE(SessionOnTheServer::SetUp());
        b.run([&] {
            processes = ::dynamic_pointer_cast<::service::PsServerServiceImpl>(
                b.services.repository->instance<::service::PsServerService>());
            ASSERT_TRUE(processes);
            // The customer's program is the client; this test program stands in for it.
            processes->setAppWrapper(MELKO_CLIENT_PATH);
        });
    }
    void TearDown() override
    {
        a.run([&] {
            ps.reset();
            resources.reset();
            resource.reset();
        });
        b.run([&] {
            processes.reset();
            network.reset();
        });
    }
    ~ConnectionServerAttachedProcess() override
    {
        b.run([&] { tunnel.reset(); });
    }

    bool connectTunnel()
    {
        auto connected = std::make_shared<bool>(false);
        b.run([&] {
            tunnel = std::make_unique<sl::SSH_Tunnel>();
            tunnel->setKnownHostsFile(tunnelFolder.path() + "/known_hosts");
            tunnel->connect(
                test_support::tunnelTarget(server), sl::ProxyProperty(), [connected] { *connected = true; },
                // A lost tunnel is a change of the connection.
                [this](hx::ErrorID) {
                    if (network)
                        network->notifyChange();
                },
                15000);
        });
        return b.eventually([connected] { return *connected; });
    }
    // A's resources over its copy of the customer's published OS-session resource.
    bool subscribeCustomersResource()
    {
        resource = followCustomersResource();
        if (!resource)
            return false;
        a.run([&] {
            resources = new ComputerResources;
            SmartPtr<ComputerResources::ResourceList> list(new ComputerResources::ResourceList);
            list->emplace_back(SmartPtr<User>(), resource);
            resources->subscribeResources(list);
        });
        return true;
    }
    // The process URL of A's copy for the uid (uid empty when there is none).
    PsUrl publishedUrl(const std::string& uid)
    {
        for (const PsUrl& url : resource->processUrls())
            if (url.psUid() == uid)
                return url;
        return PsUrl();
    }

    e2e_support::TestServer server;
    test_support::TempFolder tunnelFolder;
    std::unique_ptr<sl::SSH_Tunnel> tunnel;                      // B's worker
    SmartPtr<test_support::TunnelNetwork> network;               // B's worker
    SmartPtr<::service::PsServerServiceImpl> processes;          // B's worker
    SmartPtr<WindowsSessionResource> resource;                   // A's copy of B's resource
    SmartPtr<ComputerResources> resources;                       // A's resources over it
    SmartPtr<Ps> ps;                                             // A's process object
};

} // namespace

TEST_F(ConnectionServerAttachedProcess, CatRunsOnTheCustomersSideAndIsServedToTheSupporterThroughTheServer)
{
    ASSERT_NO_FATAL_FAILURE(startAndJoin(configuration()));
    b.runsTheJoinedCase(a.supporterAddress());
    const UserIdentity client(b.customerAddress());
    ASSERT_TRUE(b.eventually([&] { return b.session->currentPresentingParticipantIdentity() == client; }));
    ASSERT_TRUE(subscribeCustomersResource());

    // The start: the uid of the agent the customer's process server started.
    auto failures = std::make_shared<std::vector<hx::ErrorID>>();
    a.run([&] {
        const auto session = resource->ownWindowsSessionId();
        Ps::executeAndDeliverPs(resources, a.objects, ExecutableOptionsEx("/bin/cat", "", session),
                                AttachOptions(::service::ByRequest, CompanyAccountIdentity("acme"), {{"case", "a&b"}}),
                                [&](const SmartPtr<Ps>& made) { ps = made; },
                                [failures](hx::ErrorID failed) { failures->push_back(failed); });
    });
    ASSERT_TRUE(a.eventually([&] { return ps || !failures->empty(); }));
    std::string uid;
    a.run([&] {
        ASSERT_TRUE(failures->empty()) << failures->front();
        uid = ps->endpoint()->psUid();
    });
    ASSERT_EQ(uid.size(), 36u);

    // B's table: the agent's record, forwarded through the tunnel to the server's address.
    ::service::PsInfo record;
    sl::Url forwarded;
    ASSERT_TRUE(b.eventually([&] {
        for (const auto& [info, address] : processes->getPsConst())
            if (info.uid == uid && address.isValidAddress()) {
                record = info;
                forwarded = address;
            }
        return forwarded.isValidAddress();
    }));
    EXPECT_EQ(record.path, "/bin/cat");
    EXPECT_EQ(record.creator, "acme");
    EXPECT_EQ(record.custom, (::service::PsInfo::Pairs{{"case", "a&b"}}));
    EXPECT_EQ(record.local_url.getServer(), "127.0.0.1");
    EXPECT_EQ(forwarded.getServer(), cServerAddress);
    // The agent is the client program, started from an argument vector: the pairs one argument.
    std::vector<std::string> expected;
    ASSERT_EQ(::service::PsServerServiceImpl::buildArgs(::service::ByRequest, "", uid, "acme", record.custom,
                                                        "/bin/cat", "", expected),
              hx::NoError);
    expected.insert(expected.begin(), MELKO_CLIENT_PATH);
    EXPECT_EQ(argumentsOf(record.pid), expected);
    b.run([&] { EXPECT_EQ(network->remoteRequests, 1); });

    // A's copy publishes it, with the run's token among the pairs.
    ASSERT_TRUE(a.eventually([&] { return publishedUrl(uid).isValidAddress(); }));
    a.run([&] {
        const PsUrl url = publishedUrl(uid);
        const sl::Url remote = url.reachable(false);
        EXPECT_EQ(remote.getServer(), forwarded.getServer());
        EXPECT_EQ(remote.getPortAsInt(), forwarded.getPortAsInt());
        EXPECT_EQ(remote.getPassphrase(), record.token);
        EXPECT_EQ(url.creator(), CompanyAccountIdentity("acme"));
    });

    // The endpoint through the SOCKS5 port: its input comes back as chunk 0.
    ASSERT_TRUE(a.eventually([&] { return ps->isConnected(); }));
    a.run([&] { ps->writeChannel("hello\n"); });
    ASSERT_TRUE(a.eventually([&] { return ps->last() == 0; }));
    a.run([&] {
        EXPECT_EQ(ps->first(), 0u);
        EXPECT_EQ(::service::messageHolding(ps->get(0, 0)), R"([["1.0",[[0,["1.0",0,"StdOut","hello\n"]]]]])");
    });

    // UTF-8: the two bytes of "ä" arrive as the one letter.
    auto codec = std::make_shared<std::vector<hx::ErrorID>>();
    a.run([&] {
        ps->setTextCodec(
            "UTF-8", [codec] { codec->push_back(hx::NoError); }, [codec](hx::ErrorID error) { codec->push_back(error); });
    });
    ASSERT_TRUE(a.eventually([&] { return !codec->empty(); }));
    a.run([&] {
        EXPECT_EQ(*codec, std::vector<hx::ErrorID>{hx::NoError});
        ps->writeChannel("\xC3\xA4\n");
    });
    ASSERT_TRUE(a.eventually([&] { return ps->last() == 1; }));
    a.run([&] { EXPECT_EQ(ps->get(1, 1).at(1).text, "ä\n"); });

    // Terminated, the command ends, its last state reaches the supporter before the agent
    // ends; the scan clears record and entry, and the supporter's endpoint, left without
    // address, drops its connection.
    a.run([&] { ps->terminate(); });
    EXPECT_TRUE(a.eventually([&] { return ps->state() == QProcess::NotRunning && ps->remoteStateIsInitialized(); }));
    EXPECT_TRUE(b.eventually([&] { return processes->getPsConst().empty(); }));
    EXPECT_TRUE(a.eventually([&] { return !publishedUrl(uid).isValidAddress(); }));
    EXPECT_TRUE(a.eventually([&] { return !ps->isConnected(); }));
    SettingsPersister store(QSettings::IniFormat, QSettings::UserScope, SettingsPersister::cCompanyName, "melko");
    EXPECT_TRUE(::service::PsInfo::findPsInfos(store).empty());
}
