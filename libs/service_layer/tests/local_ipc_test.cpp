// The local IPC between the product's processes of one user: the settings key, a server in
// this process answering a client of the product in a second process and a Qt-only stranger
// that speaks the wire form, the address withdrawn at shutdown, calls without connection, and
// the peer-user checks of both sides against a process of another user.
#include "io/SettingsPersister.h"
#include "log/FullLog.h"
#include "process/IPC_Addresses.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "support/CallRecorder.h"
#include "support/ConsoleLog.h"
#include "support/DescriptorLimit.h"
#include "support/Eventually.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"
#include "support/Worker.h"
#include "time/LayerTimer.h"
#include "transport/Channels/JSON_EndpointFactory.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

using quvenal::PrivilegeOfProcess;

namespace {

const char* const cIpcRole = "MELKO_IPC_TEST_ROLE";
const char* const cIpcConfig = "MELKO_IPC_TEST_CONFIG";
const std::string cUserKey = "priv_STARTED_BY_USER_AS_INTERACTIVE_session_0_app_quvenal client";

void ipcUseConfigFolder(const std::string& folder)
{
    QCoreApplication::setApplicationName("quvenal client");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder));
}

std::string ipcPublished()
{
    return SettingsPersister::createUserSettingsInRegistry()->valueAsString(cUserKey, std::string());
}

// An answer of 1 MiB: longer than what a connection's stack writes on the answering thread.
const std::string& ipcLastWords()
{
    static const std::string words = "[\"" + std::string(1 << 20, 'w') + "\"]";
    return words;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// What the log wrote to the captured standard output so far, read through a descriptor opened
// beforehand: out of descriptors no file can be opened to read it.
class CapturedOutput {
public:
    CapturedOutput() : mDescriptor(::open("/proc/self/fd/1", O_RDONLY | O_CLOEXEC)) {}
    ~CapturedOutput() { ::close(mDescriptor); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    const std::string& text()
    {
        std::cout.flush();
        std::fflush(stdout);
        char chunk[4096];
        for (ssize_t read; (read = ::read(mDescriptor, chunk, sizeof(chunk))) > 0;)
            mText.append(chunk, static_cast<size_t>(read));
        return mText;
    }

private:
    const int mDescriptor;
    std::string mText;
};

// A shortage of threads or of descriptors for as long as it lives, and what each listen that
// failed for it writes into the log.
struct IpcShortage {
    explicit IpcShortage(const std::string& kind)
    {
        if (kind == "threads")
            threads = std::make_unique<test_support::NoNewThreads>();
        else
            descriptors = std::make_unique<test_support::NoDescriptorsLeft>();
        failedListen = threads ? "no network thread for the connection" : "cannot listen at";
    }
    void giveBack()
    {
        threads.reset();
        descriptors.reset();
    }

    std::unique_ptr<test_support::NoNewThreads> threads;
    std::unique_ptr<test_support::NoDescriptorsLeft> descriptors;
    std::string failedListen;
};

// The server of this process, on a worker, with one test method that echoes its parameters.
class LocalIpcTest : public ::testing::Test {
protected:
    LocalIpcTest()
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ipcUseConfigFolder(config.path());
    }
    ~LocalIpcTest() override
    {
        worker.run([&] {
            if (server && !server->shutdownBegun())
                server->onShutdownBegin();
            server.reset();
        });
    }
    void startServer(bool publish)
    {
        worker.run([&] {
            server = new service::IPC_ServerService;
            server->onCreationDone();
            server->rcv().registerHandler(
                "IpcTest::echo", [](const std::string& params, const service::middleware::RpcReceiver::SuccessCallback& ok,
                                    const service::middleware::RpcReceiver::FailureCallback&) { ok(params); });
            server->listen([] { return service::endpointNameFrom(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }, publish);
        });
        ASSERT_TRUE(test_support::eventually(worker, [&] { return !server->listenAddr().empty(); }));
        // The address is written in the background.
        if (publish) {
            ASSERT_TRUE(test_support::eventually(worker, [&] { return ipcPublished() == server->listenAddr(); }));
        }
    }
    std::map<std::string, std::string> childEnvironment(const std::string& role) const
    {
        return {{cIpcRole, role}, {cIpcConfig, config.path()}, {"XDG_RUNTIME_DIR", runtime.path()}};
    }

    test_support::EnvGuard runtimeVariable{"XDG_RUNTIME_DIR"};
    test_support::TempFolder runtime;
    test_support::TempFolder config;
    test_support::Worker worker{"ipc"};
    SmartPtr<service::IPC_ServerService> server;
};

TEST(LocalIpcNames, TheKeyCarriesPrivilegeSessionAndApplication)
{
    QCoreApplication::setApplicationName("quvenal client");
    EXPECT_EQ(service::endpointNameFrom(quvenal::STARTED_BY_USER_AS_INTERACTIVE), cUserKey);
    EXPECT_EQ(service::endpointNameFrom(quvenal::STARTED_AS_SERVICE),
              "priv_STARTED_AS_SERVICE_session_0_app_quvenal client");
    QCoreApplication::setApplicationName(QString(600, 'a'));
    EXPECT_EQ(service::endpointNameFrom(quvenal::SHUTDOWN_ALL_INSTANCES).size(), 510u);
}

// A socket of this user's listening at the path, as a stranger's program could plant one; -1 when
// it could not be made.
int listeningSocketAt(const std::string& path)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0) {
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    return listener;
}

// The audit session, where the kernel keeps one for this process, decides its login session
// over XDG_SESSION_ID; empty where it keeps none.
std::string auditSession()
{
    std::string audit;
    std::getline(std::ifstream("/proc/self/sessionid"), audit);
    return audit == "4294967295" ? std::string() : audit;
}

// Cases that choose the login session by XDG_SESSION_ID, which only a process without an audit
// session may.
class LoginSessionIpcTest : public LocalIpcTest {
protected:
    void SetUp() override
    {
        if (!auditSession().empty())
            GTEST_SKIP() << "the audit session " << auditSession() << " decides this process's login session";
    }

    static constexpr PrivilegeOfProcess interactive = quvenal::STARTED_BY_USER_AS_INTERACTIVE;
    const test_support::EnvGuard sessionVariable{"XDG_SESSION_ID"};
};

// A user logged in on two displays has a rightful instance in each login session, as the
// single-instance guard's locks are per session: a second start in one session reads the address
// of its own session's instance, never the one the other session published.
TEST_F(LoginSessionIpcTest, EachLoginSessionFindsTheAddressItsOwnInstancePublished)
{
    ::setenv("XDG_SESSION_ID", "5", 1);
    const std::string serviceKey = service::endpointNameFrom(quvenal::STARTED_AS_SERVICE);
    worker.run([&] {
        server = new service::IPC_ServerService;
        server->onCreationDone();
        server->listen([] { return service::endpointNameFrom(interactive); }, true);
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] {
        return !server->listenAddr().empty() &&
               service::IPC_Addresses::published(service::endpointNameFrom(interactive)) == server->listenAddr();
    }));

    ::setenv("XDG_SESSION_ID", "3", 1);
    EXPECT_EQ(service::IPC_Addresses::published(service::endpointNameFrom(interactive)), "");
    EXPECT_EQ(service::endpointNameFrom(quvenal::STARTED_AS_SERVICE), serviceKey);
    ::setenv("XDG_SESSION_ID", "5", 1);
    EXPECT_EQ(service::IPC_Addresses::published(service::endpointNameFrom(interactive)), server->listenAddr());
    worker.run([&] { server->onShutdownBegin(); });
    EXPECT_EQ(service::IPC_Addresses::published(service::endpointNameFrom(interactive)), "");
}

// Earlier versions published every instance under the key of session 0, as a process of an
// unknown session still does: a second start in a login session reaches such an instance while
// its own session's key holds no address (after an update, while the instance started before it
// runs), never one another login session published, and its own session's key wins once it
// holds one.
TEST_F(LoginSessionIpcTest, AStartInALoginSessionReachesAnInstanceUnderSessionZeroUntilItsOwnSessionPublishes)
{
    ::setenv("XDG_SESSION_ID", "3", 1);
    const std::string otherSessionKey = service::endpointNameFrom(interactive);
    ::setenv("XDG_SESSION_ID", "5", 1);
    const std::string ownSessionKey = service::endpointNameFrom(interactive);
    ASSERT_NE(ownSessionKey, cUserKey);
    const int recheckTicks = (service::IPC_ClientService::cRecheckMs + hx::time::LayerTimer::kDefaultTickMs - 1) /
                             hx::time::LayerTimer::kDefaultTickMs;
    test_support::SteppedTimer stepped;
    service::IPC_Addresses::publish(otherSessionKey, service::IPC_Addresses::socketPathOf(3));
    SmartPtr<service::IPC_ClientService> client;
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(interactive);
        EXPECT_FALSE(client->hasEndpoint(interactive)) << "reached another login session's instance";
    });

    worker.run([&] {
        server = new service::IPC_ServerService;
        server->onCreationDone();
        server->rcv().registerHandler(
            "IpcTest::echo", [](const std::string& params, const service::middleware::RpcReceiver::SuccessCallback& ok,
                                const service::middleware::RpcReceiver::FailureCallback&) { ok(params); });
        server->listen([] { return cUserKey; }, true);
    });
    ASSERT_TRUE(test_support::eventually(
        worker, [&] { return !server->listenAddr().empty() && ipcPublished() == server->listenAddr(); }));
    stepped.ticks(recheckTicks);
    ASSERT_TRUE(test_support::eventually(worker, [&] { return client->isConnected(interactive); }));
    test_support::CallRecorder calls;
    worker.run([&] {
        client->rpc(interactive, service::middleware::Addr("", "IpcTest::echo"), "[5]", calls.onResult(),
                    calls.onFailure());
    });
    ASSERT_TRUE(calls.waitForOutcomes(1));
    EXPECT_EQ(calls.results(), std::vector<std::string>{"[5]"});

    const std::string ownInstance = service::IPC_Addresses::socketPathOf(1);
    const int planted = listeningSocketAt(ownInstance);
    ASSERT_GE(planted, 0);
    service::IPC_Addresses::publish(ownSessionKey, ownInstance);
    stepped.ticks(recheckTicks);
    int reached = -1;
    EXPECT_TRUE(test_support::eventually(worker, [&] { return (reached = ::accept(planted, nullptr, nullptr)) >= 0; }))
        << "the own session's instance was not reached";
    if (reached >= 0)
        ::close(reached);
    ::close(planted);
    worker.run([&] {
        client->onShutdownBegin();
        client.reset();
        server->onShutdownBegin();
    });
}

TEST_F(LocalIpcTest, AClientInAnotherProcessCallsTheServerThroughThePublishedSocket)
{
    startServer(true);
    const std::string address = ipcPublished();
    EXPECT_EQ(address, server->listenAddr());
    EXPECT_TRUE(service::IPC_Addresses::isInsideFolder(address)) << address;
    struct stat seen {};
    ASSERT_EQ(::stat(service::IPC_Addresses::folder().c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 0777, 0700u);

    EXPECT_EQ(test_support::rerunTestProgram("LocalIpcChild.ProductClient", childEnvironment("client")), 0);
}

// A published address read back from the store is connected to only when it names a socket
// right inside the private folder.
TEST_F(LocalIpcTest, OnlyANameRightInsideThePrivateFolderIsInside)
{
    const std::string own = service::IPC_Addresses::folder();
    ASSERT_FALSE(own.empty());
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {own + "/ipc-1.sock", true},
        {own + "/../x.sock", false},
        {own + "/sub/x.sock", false},
        {own + "/", false},
        {own + "/.", false},
        {own + "/..", false},
        {own, false},
        {own + "x/ipc-1.sock", false},
        {"/tmp/x.sock", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service::IPC_Addresses::isInsideFolder(c.path), c.inside) << c.path;
}

// A stale or planted address outside the private folder is not connected to, even when a
// socket of this user listens there; the server published later is found at the next re-check.
TEST_F(LocalIpcTest, APublishedAddressOutsideThePrivateFolderIsNeverConnectedTo)
{
    const std::string elsewhere = runtime.path() + "/elsewhere.sock";
    ASSERT_FALSE(service::IPC_Addresses::isInsideFolder(elsewhere));
    const int planted = listeningSocketAt(elsewhere);
    ASSERT_GE(planted, 0);
    service::IPC_Addresses::publish(cUserKey, elsewhere);

    test_support::SteppedTimer stepped;
    SmartPtr<service::IPC_ClientService> client;
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    });
    startServer(true);
    stepped.ticks((service::IPC_ClientService::cRecheckMs + hx::time::LayerTimer::kDefaultTickMs - 1) /
                  hx::time::LayerTimer::kDefaultTickMs);
    ASSERT_TRUE(test_support::eventually(worker, [&] { return client->isConnected(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }));
    const int reached = ::accept(planted, nullptr, nullptr);
    EXPECT_LT(reached, 0) << "the client connected to the socket outside the private folder";
    if (reached >= 0)
        ::close(reached);
    ::close(planted);
    worker.run([&] {
        client->onShutdownBegin();
        client.reset();
        server->onShutdownBegin();
    });
}

TEST_F(LocalIpcTest, AStrangerWithQtAloneGetsTheWireForm)
{
    startServer(true);
    QProcess peer;
    peer.start(MELKO_IPC_TEST_PEER,
               {QString::fromStdString(ipcPublished()),
                R"({"method":"/IpcTest::echo","params":["ab\"c",7],"id":["peer",4]})"});
    ASSERT_TRUE(peer.waitForFinished(20000));
    EXPECT_EQ(peer.exitCode(), 0);
    const std::string answer = peer.readAllStandardOutput().toStdString();
    EXPECT_NE(answer.find(R"("id":["peer",4])"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"(["ab\"c",7])"), std::string::npos) << answer;
    EXPECT_EQ(answer.back(), '\n');
}

TEST_F(LocalIpcTest, ShutdownWithdrawsOnlyItsOwnAddressAndUnpublishedServersWriteNothing)
{
    startServer(false);
    EXPECT_TRUE(ipcPublished().empty());
    worker.run([&] { EXPECT_TRUE(server->isListening()); });
    worker.run([&] { server->onShutdownBegin(); });
    EXPECT_TRUE(ipcPublished().empty());

    worker.run([&] {
        server = new service::IPC_ServerService;
        server->onCreationDone();
        server->listen([] { return cUserKey; }, true);
    });
    ASSERT_TRUE(test_support::eventually(worker, [] { return !ipcPublished().empty() && ipcPublished() != "/"; }));
    worker.run([&] { server->onShutdownBegin(); });
    EXPECT_EQ(ipcPublished(), "/");

    // A newer process of the key published its own address meanwhile: that one stays.
    startServer(true);
    const std::string newer = service::IPC_Addresses::socketPathOf(1);
    service::IPC_Addresses::publish(cUserKey, newer);
    worker.run([&] { server->onShutdownBegin(); });
    EXPECT_EQ(ipcPublished(), newer);
}

// Background writes land in the order they were asked for, and a synchronous write made after
// them stays, however long they take.
TEST_F(LocalIpcTest, BackgroundWritesKeepTheirOrderAndTheSynchronousWriteAfterThemStays)
{
    for (int i = 0; i < 4; ++i)
        service::IPC_Addresses::publishInBackground(cUserKey, "/early-" + std::to_string(i));
    service::IPC_Addresses::awaitBackgroundWrites();
    EXPECT_EQ(ipcPublished(), "/early-3");

    for (int i = 0; i < 4; ++i)
        service::IPC_Addresses::publishInBackground(cUserKey, "/late-" + std::to_string(i));
    service::IPC_Addresses::publish(cUserKey, "/last");
    EXPECT_EQ(ipcPublished(), "/last");
    service::IPC_Addresses::publishInBackground(cUserKey, std::string());
    service::IPC_Addresses::awaitBackgroundWrites();
    EXPECT_EQ(ipcPublished(), "/");
}

TEST_F(LocalIpcTest, CallsWithoutConnectionFailAfterTheyReturned)
{
    startServer(true);
    test_support::CallRecorder never, service;
    SmartPtr<service::IPC_ClientService> client;
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(quvenal::STARTED_AS_SERVICE);
        client->rpc(quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, service::middleware::Addr("", "IpcTest::echo"), "[]",
                    never.onResult(), never.onFailure());
        EXPECT_TRUE(never.failures().empty()); // not before rpc has returned
        client->rpc2Service(service::middleware::Addr("", "IpcTest::echo"), "[]", service.onResult(),
                            service.onFailure());
        EXPECT_FALSE(client->hasEndpoint(quvenal::STARTED_AS_SERVICE));
    });
    ASSERT_TRUE(never.waitForOutcomes(1));
    ASSERT_TRUE(service.waitForOutcomes(1));
    EXPECT_EQ(never.failures(), std::vector<hx::ErrorID>{hx::sl_NotConnectedToServer});
    EXPECT_EQ(service.failures(), std::vector<hx::ErrorID>{hx::sl_NotConnectedToServer});
    worker.run([&] {
        client->onShutdownBegin();
        client.reset();
    });
}

// A client asked before the server published finds it at its next re-check: not one tick
// earlier, and without any further time passing once the re-check has run.
TEST_F(LocalIpcTest, AServerPublishedLaterIsFoundAtTheNextRecheck)
{
    test_support::SteppedTimer stepped;
    const int recheckTicks = (service::IPC_ClientService::cRecheckMs + hx::time::LayerTimer::kDefaultTickMs - 1) /
                             hx::time::LayerTimer::kDefaultTickMs;
    SmartPtr<service::IPC_ClientService> client;
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
        EXPECT_FALSE(client->hasEndpoint(quvenal::STARTED_BY_USER_AS_INTERACTIVE));
    });
    startServer(true);
    stepped.ticks(recheckTicks - 1);
    worker.run([] {}); // a re-check that fired early has run by now
    worker.run([&] { EXPECT_FALSE(client->hasEndpoint(quvenal::STARTED_BY_USER_AS_INTERACTIVE)); });
    stepped.ticks(1);
    EXPECT_TRUE(test_support::eventually(worker, [&] { return client->isConnected(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }));
    test_support::CallRecorder calls;
    worker.run([&] {
        client->rpc(quvenal::STARTED_BY_USER_AS_INTERACTIVE, service::middleware::Addr("", "IpcTest::echo"), "[2]",
                    calls.onResult(), calls.onFailure());
    });
    ASSERT_TRUE(calls.waitForOutcomes(1));
    EXPECT_EQ(calls.results(), std::vector<std::string>{"[2]"});
    worker.run([&] {
        client->onShutdownBegin();
        client.reset();
        server->onShutdownBegin();
    });
}

// A connect starts watching anew: a re-check of the connect before it that was already on its way
// leaves the new connection alone, though that is still being made.
TEST_F(LocalIpcTest, AReCheckOfAnEarlierConnectLeavesTheConnectionOfALaterOneAlone)
{
    test_support::SteppedTimer stepped;
    const int recheckTicks = (service::IPC_ClientService::cRecheckMs + hx::time::LayerTimer::kDefaultTickMs - 1) /
                             hx::time::LayerTimer::kDefaultTickMs;
    startServer(true);
    SmartPtr<service::IPC_ClientService> client;
    service::IPC_ClientService::Endpoint second;
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
        // The first connect's re-check fires elsewhere and waits in this thread's queue.
        std::thread([&] { stepped.ticks(recheckTicks); }).join();
        client->connect(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
        second = client->endpoint(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    });
    worker.run([] {}); // the queued re-check has run by now
    worker.run([&] {
        EXPECT_EQ(client->endpoint(quvenal::STARTED_BY_USER_AS_INTERACTIVE), second);
        EXPECT_FALSE(second->shutdownBegun());
    });
    EXPECT_TRUE(test_support::eventually(worker, [&] { return client->isConnected(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }));
    worker.run([&] {
        EXPECT_EQ(client->endpoint(quvenal::STARTED_BY_USER_AS_INTERACTIVE), second);
        second.reset();
        client->onShutdownBegin();
        client.reset();
        server->onShutdownBegin();
    });
}

// A server process that ends right after its IPC server's shutdown still delivers what it
// answered just before: an answer too long to be written on the answering thread leaves from
// the network thread, which may not have run it yet when the shutdown begins.
TEST_F(LocalIpcTest, AProcessEndingRightAfterItsShutdownStillDeliversItsLastAnswer)
{
    int childExit = -2;
    std::thread child([&] {
        childExit = test_support::rerunTestProgram("LocalIpcChild.ServerEndingRightAfterItsAnswer",
                                                   childEnvironment("server"));
    });
    SmartPtr<service::IPC_ClientService> client;
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    });
    test_support::CallRecorder calls;
    if (test_support::eventually(worker, [&] { return client->isConnected(quvenal::STARTED_BY_USER_AS_INTERACTIVE); })) {
        worker.run([&] {
            client->rpc(quvenal::STARTED_BY_USER_AS_INTERACTIVE, service::middleware::Addr("", "IpcTest::lastWords"),
                        "[]", calls.onResult(), calls.onFailure());
        });
        EXPECT_TRUE(calls.waitForOutcomes(1, 30));
    } else {
        ADD_FAILURE() << "the server process was not found";
    }
    child.join();
    worker.run([&] {
        client->onShutdownBegin();
        client.reset();
    });
    EXPECT_EQ(childExit, 0);
    EXPECT_EQ(calls.failures(), std::vector<hx::ErrorID>{});
    const std::vector<std::string> results = calls.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0] == ipcLastWords()) << results[0].size() << " bytes";
}

// A first listen that falls within a shortage of threads or of descriptors, a limit met for a
// while, is tried again until the server listens: it then answers a call. The shortage is said
// once however often it is met. A limit is the whole process's, so a child plays each.
TEST_F(LocalIpcTest, AServerWhoseFirstListenFellWithinAShortageListensOnceItIsOver)
{
    for (const char* shortage : {"threads", "descriptors"}) {
        EXPECT_EQ(test_support::rerunTestProgram("LocalIpcChild.ServerWhoseFirstListenFellWithinAShortage",
                                                 {{cIpcRole, shortage}}),
                  0)
            << shortage;
    }
}

// The product's client in the second process: connects, calls, and sees the address go.
TEST(LocalIpcChild, ProductClient)
{
    if (!std::getenv(cIpcRole))
        GTEST_SKIP() << "played by a second process of LocalIpcTest";
    ipcUseConfigFolder(std::getenv(cIpcConfig));
    test_support::Worker worker{"ipc client"};
    SmartPtr<service::IPC_ClientService> client;
    test_support::CallRecorder calls;
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    });
    // The client ends on its own thread however the checks below come out.
    const std::shared_ptr<void> shutDown(nullptr, [&](void*) {
        worker.run([&] {
            client->onShutdownBegin();
            client.reset();
        });
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return client->isConnected(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }));
    worker.run([&] {
        client->rpc(quvenal::STARTED_BY_USER_AS_INTERACTIVE, service::middleware::Addr("", "IpcTest::echo"),
                    R"(["x",1])", calls.onResult(), calls.onFailure());
    });
    ASSERT_TRUE(calls.waitForOutcomes(1, 15));
    EXPECT_EQ(calls.results(), std::vector<std::string>{R"(["x",1])"});
}

// The server in the second process: answers the one call, shuts its IPC server down at once
// and ends without any further step, before the network thread may even have woken up.
TEST(LocalIpcChild, ServerEndingRightAfterItsAnswer)
{
    if (!std::getenv(cIpcRole))
        GTEST_SKIP() << "played by a second process of LocalIpcTest";
    ipcUseConfigFolder(std::getenv(cIpcConfig));
    test_support::Worker worker{"ipc server"};
    SmartPtr<service::IPC_ServerService> server;
    worker.run([&] {
        server = new service::IPC_ServerService;
        server->onCreationDone();
        server->rcv().registerHandler(
            "IpcTest::lastWords", [&](const std::string&, const service::middleware::RpcReceiver::SuccessCallback& ok,
                                      const service::middleware::RpcReceiver::FailureCallback&) {
                ok(ipcLastWords());
                server->onShutdownBegin();
                ::_exit(0);
            });
        server->listen([] { return service::endpointNameFrom(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }, true);
    });
    std::this_thread::sleep_for(std::chrono::seconds(30));
    ADD_FAILURE() << "never called";
}

// The server in the second process, made while threads or descriptors run short: the shortage
// stays until its listen has failed twice, the second time when the server tried again.
TEST(LocalIpcChild, ServerWhoseFirstListenFellWithinAShortage)
{
    if (!std::getenv(cIpcRole))
        GTEST_SKIP() << "played by a second process of LocalIpcTest";
    const std::string kind = std::getenv(cIpcRole);
    if (kind == "threads") {
        ASSERT_TRUE(test_support::bindToTheProcessLimit());
    }
    const test_support::TempFolder runtime;
    const test_support::TempFolder config;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ipcUseConfigFolder(config.path());
    test_support::ConsoleLog log(hx::LogError);
    CapturedOutput output;
    test_support::Worker worker{"ipc server"};
    hx::time::LayerTimer::instance()->startThreadIfMissing();
    SmartPtr<service::IPC_ServerService> server;
    SmartPtr<service::IPC_ClientService> client;
    // Both end on their own thread however the checks below come out.
    const std::shared_ptr<void> shutDown(nullptr, [&](void*) {
        worker.run([&] {
            if (client)
                client->onShutdownBegin();
            client.reset();
            if (server)
                server->onShutdownBegin();
            server.reset();
        });
    });
    IpcShortage shortage(kind);
    worker.run([&] {
        server = new service::IPC_ServerService;
        server->onCreationDone();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (occurrences(output.text(), shortage.failedListen) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shortage.giveBack();
    worker.run([&] {
        server->rcv().registerHandler(
            "IpcTest::echo", [](const std::string& params, const service::middleware::RpcReceiver::SuccessCallback& ok,
                                const service::middleware::RpcReceiver::FailureCallback&) { ok(params); });
        server->listen([] { return service::endpointNameFrom(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }, true);
    });
    const bool listening = test_support::eventually(worker, [&] { return server->isListening(); });
    // The test's own messages reach the standard output from here on.
    const std::string written = output.text();
    log.stop();
    EXPECT_EQ(occurrences(written, shortage.failedListen), 2u) << written;
    EXPECT_EQ(occurrences(written, "tries again"), 1u) << written;
    ASSERT_TRUE(listening);
    worker.run([&] {
        client = new service::IPC_ClientService;
        client->onCreationDone();
        client->connect(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    });
    ASSERT_TRUE(test_support::eventually(worker, [&] { return client->isConnected(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }));
    test_support::CallRecorder calls;
    worker.run([&] {
        client->rpc(quvenal::STARTED_BY_USER_AS_INTERACTIVE, service::middleware::Addr("", "IpcTest::echo"), "[3]",
                    calls.onResult(), calls.onFailure());
    });
    ASSERT_TRUE(calls.waitForOutcomes(1, 15));
    EXPECT_EQ(calls.results(), std::vector<std::string>{"[3]"});
}

// A process of another user (uid 65534) on the other end of a socket in an open folder.
class LocalIpcStrangerTest : public ::testing::Test {
protected:
    LocalIpcStrangerTest() { ::chmod(open.path().c_str(), 0777); }
    ~LocalIpcStrangerTest() override
    {
        if (child > 0)
            ::waitpid(child, nullptr, 0);
    }
    // Forks a child that drops to uid 65534 and runs body; its exit code comes from body.
    void asStranger(const std::function<int()>& body)
    {
        child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(90);
            ::_exit(body());
        }
    }
    int strangerExit()
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The socket file appears at its bind, a moment before the server listens: a refused
    // connection is tried again for up to two seconds.
    static int connectTo(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
                return descriptor;
            const bool refused = errno == ECONNREFUSED;
            ::close(descriptor);
            if (!refused)
                return -1;
            ::usleep(10 * 1000);
        }
        return -1;
    }

    test_support::TempFolder open;
    pid_t child = -1;
};

TEST_F(LocalIpcStrangerTest, BothSidesCloseOnAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process of another user";
    test_support::CallRecorder established, refused;
    SmartPtr<sl::JSON_EndpointFactory> factory(new sl::JSON_EndpointFactory);
    const std::string served = open / "served.sock";
    factory->listenLocal(
        served, [&](const sl::JSON_EndpointFactory::Adapter&) { established.onResult()("channel"); },
        [](const std::string&) {}, [](hx::ErrorID) {});
    // The listening report goes to this thread's queue, which nobody runs: wait for the file
    // and for the server's own 0600 on it, which would otherwise undo the opening below.
    const auto ownModeSet = [&served] {
        struct stat seen {};
        return ::lstat(served.c_str(), &seen) == 0 && (seen.st_mode & 0777) == 0600;
    };
    for (int i = 0; i < 10000 && !ownModeSet(); ++i)
        ::usleep(1000);
    ::chmod(served.c_str(), 0666);
    asStranger([&] {
        const int descriptor = connectTo(served);
        if (descriptor < 0)
            return 3;
        const char call[] = "{\"method\":\"/IpcTest::echo\",\"params\":[],\"id\":[\"s\",1]}\n";
        // The server may have closed already: no SIGPIPE for writing into a closed socket.
        (void)::send(descriptor, call, sizeof(call) - 1, MSG_NOSIGNAL);
        char answer[64];
        return ::read(descriptor, answer, sizeof(answer)) <= 0 ? 0 : 4; // closed without a word
    });
    EXPECT_EQ(strangerExit(), 0);
    EXPECT_TRUE(established.results().empty());

    const std::string foreign = open / "foreign.sock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    asStranger([&] {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, foreign.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(descriptor, 1) != 0)
            return 5;
        (void)::write(ready[1], "r", 1);
        const int accepted = ::accept(descriptor, nullptr, nullptr);
        char byte;
        return accepted >= 0 && ::read(accepted, &byte, 1) == 0 ? 0 : 6;
    });
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    factory->connectLocal(
        foreign, [&](const sl::JSON_EndpointFactory::Adapter&) { refused.onResult()("channel"); }, refused.onFailure());
    ASSERT_TRUE(refused.waitForOutcomes(1));
    EXPECT_EQ(refused.failures(), std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
    EXPECT_EQ(strangerExit(), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
