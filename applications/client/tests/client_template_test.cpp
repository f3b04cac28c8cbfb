// The client template by process privilege, run through the process entry: the kind of
// domain-object repository, the component role, the working server, the instant update search
// of a connected guest, user interface or headless run on the single-instance guard's answer,
// and the exit phase that demolishes the model and frees the right before it reports.
#include "ClientEntry.h"
#include "WindowedClient.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "domainmodel/SwitchProductGeneration.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "io/SettingsPersister.h"
#include "domainmodel/online/DesiredConnection.h"
#include "private/MelkoApplicationBase.h"
#include "middleware/common/Addr.h"
#include "private/PerformSleep.h"
#include "process/IPC_Addresses.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "process/ProcessRightToLifeObserver.h"
#include "service/DO_Repository.h"
#include "startup/Controller/StartupStrategies.h"
#include "startup/Templates/AsClient.h"
#include "support/Eventually.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/UserSettingsFolder.h"
#include "support/Worker.h"
#include "threading/Posting.h"
#include "transport/CACertStore.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <ctime>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using application::controller::AsClient;
using application::controller::OnResult;
using Guard = service::ProcessRightToLifeObserver;

struct TemplateSeen {
    bool isolated = false;
    melko::COMPONENT_ROLE role = melko::roleUndefined;
    std::string serverAddress;
    bool hasDesiredConnection = false;
    bool hasLocalComputer = false;
    bool hasGenerationSwitch = false;
    bool hasAutomaticUpdate = false;
    int appletsStarted = 0;
    int headlessAppletsStarted = 0;
    hx::ErrorID runResult = hx::NoError;
    std::string operatorRoot; // what route detection and the HTTPS tunnel were given
    QString undo; // Qt's own text of a text field's context menu, as the running client shows it
};

// The client template, with what its run phase leaves behind recorded.
class ObservedClient : public AsClient {
public:
    explicit ObservedClient(TemplateSeen& seen) : mSeen(seen) {}

    void onAppRun(hx::ErrorID code, const OnResult& onResult) override
    {
        if (application::service::DO_Repository* objects = getDO_Repository()) {
            mSeen.isolated = objects->distributedRepository() == nullptr;
            if (SmartPtr<application::dm::ProductRole> role = objects->instance<application::dm::ProductRole>())
                mSeen.role = role->role();
            if (auto configuration = objects->findLocal<application::dm::Configuration_w_Qt>()) {
                const auto server = configuration->getServerAddress().url();
                mSeen.serverAddress = server.isValidAddress() ? server.toString() : "";
            }
            mSeen.hasDesiredConnection = static_cast<bool>(objects->findLocal<application::dm::DesiredConnection>());
            mSeen.hasLocalComputer = static_cast<bool>(objects->findLocal<application::dm::LocalComputer>());
            mSeen.operatorRoot = sl::CACertStore::operatorRootCertificateFile();
            mSeen.undo = QCoreApplication::translate("QLineEdit", "&Undo");
            mSeen.hasGenerationSwitch = static_cast<bool>(objects->findLocal<application::dm::SwitchProductGeneration>());
            mSeen.hasAutomaticUpdate =
                static_cast<bool>(objects->findLocal<application::dm::PeriodicUpdaterForRemoteHost>());
        }
        AsClient::onAppRun(code, [this, onResult](hx::ErrorID result) {
            mSeen.runResult = result;
            onResult(result);
            if (result == hx::NoError) // a process with the right runs until it is ended
                hx::threading::post2current(hx::delegate::makeFunctorBox(
                    [] { hx::MelkoApplicationBase::instance()->exit(hx::hx_Quit); }));
        });
    }

private:
    TemplateSeen& mSeen;
};

class TestApplet : public application::controller::IApplet {
public:
    explicit TestApplet(int& started) : mStarted(started) {}
    void start() override { ++mStarted; }

private:
    int& mStarted;
};

class ClientTemplateTest : public ::testing::Test {
protected:
    ClientTemplateTest()
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("MELKO_SHARED_ROOT", shared.path().c_str(), 1);
        ::unsetenv("MELKO_TEST_SERVER");
        ::setenv("XDG_SESSION_ID", "7", 1); // a login session, where instances outrank others
        AsClient::appletFactory() = [this](auto*, const auto&, auto&) {
            return std::unique_ptr<application::controller::IApplet>(new TestApplet(seen.appletsStarted));
        };
        AsClient::headlessAppletFactory() = [this](auto*, const auto&, auto&) {
            return std::unique_ptr<application::controller::IApplet>(new TestApplet(seen.headlessAppletsStarted));
        };
    }
    ~ClientTemplateTest() override
    {
        AsClient::appletFactory() = nullptr;
        AsClient::headlessAppletFactory() = nullptr;
    }

    int runWith(const std::string& privilege, std::string* out = nullptr, const std::vector<std::string>& more = {})
    {
        std::ostringstream written;
        std::vector<std::string> arguments = {"--startPrivilege", privilege, "--gateway", "127.0.0.1"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const int status = client::runClient(
            arguments,
            [this](quvenal::MelkoStartMode) {
                return SmartPtr<application::controller::IStartupTemplate>(new ObservedClient(seen));
            },
            written);
        if (out)
            *out = written.str();
        return status;
    }

    test_support::EnvGuard runtimeVariable{"XDG_RUNTIME_DIR"};
    test_support::EnvGuard sessionVariable{"XDG_SESSION_ID"};
    test_support::EnvGuard sharedRootVariable{"MELKO_SHARED_ROOT"};
    test_support::EnvGuard serverVariable{"MELKO_TEST_SERVER"};
    test_support::TempFolder runtime, shared, config;
    // Both instances of the hand-over read and write it.
    const test_support::UserSettingsFolder userSettings{config.path()};
    TemplateSeen seen;
};

// A stored time of the update schedule an hour from now, as the configuration writes it.
static std::string inAnHour()
{
    const std::time_t later = std::time(nullptr) + 3600;
    std::tm parts{};
    ::gmtime_r(&later, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S:000Z", &parts);
    return text;
}

TEST_F(ClientTemplateTest, PrivilegeDecidesRepositoryRoleAndInterface)
{
    struct Row {
        const char* privilege;
        bool isolated;
        melko::COMPONENT_ROLE role;
        int applets;
        const char* server; // a remote host works with the gateway's server, the others have none
        bool searchesUpdates; // at once: a connected guest
        bool updatesItself; // a Rareri-Doza in the user's session
    };
    const std::vector<Row> rows = {
        {"STARTED_AS_SERVICE", true, melko::guest, 1, "", false, false},
        {"STARTED_BY_SERVICE_AS_INTERACTIVE", false, melko::remoteHost, 1, "https://127.0.0.1:443/", false, true},
        {"STARTED_BY_SERVICE_AS_NON_INTERACTIVE", false, melko::remoteHost, 0, "https://127.0.0.1:443/", false, false},
        {"STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE", false, melko::guest, 0, "", true, false},
        {"STARTED_BY_USER_AS_INTERACTIVE", false, melko::guest, 1, "", true, false},
    };
    for (const Row& row : rows) {
        seen = TemplateSeen();
        test_support::TempFolder rowShared; // the server address stays in the all-users store
        ::setenv("MELKO_SHARED_ROOT", rowShared.path().c_str(), 1);
        // A search not due for an hour: the forced search brings it to now.
        const std::string company = rowShared / SettingsPersister::cCompanyName;
        ::mkdir(company.c_str(), 0755);
        const std::string notDue = "nextSearchForUpdates=" + inAnHour();
        test_support::writeFile(company + "/melko.ini", "[General]\n" + notDue + "\n");
        EXPECT_EQ(runWith(row.privilege), 0) << row.privilege;
        EXPECT_EQ(seen.isolated, row.isolated) << row.privilege;
        EXPECT_EQ(seen.role, row.role) << row.privilege;
        EXPECT_EQ(seen.appletsStarted, row.applets) << row.privilege;
        EXPECT_EQ(seen.headlessAppletsStarted, 1 - row.applets) << row.privilege; // the state lines instead
        EXPECT_EQ(seen.runResult, hx::NoError) << row.privilege;
        EXPECT_EQ(seen.serverAddress, row.server) << row.privilege;
        EXPECT_TRUE(seen.hasDesiredConnection) << row.privilege;
        EXPECT_TRUE(seen.hasLocalComputer) << row.privilege;
        EXPECT_TRUE(seen.hasGenerationSwitch) << row.privilege;
        EXPECT_EQ(seen.hasAutomaticUpdate, row.updatesItself) << row.privilege;
        // The interface is German whatever the system's language (this program runs in the
        // runner's), and so are the texts Qt itself puts into it: a text field's context menu.
        EXPECT_EQ(seen.undo.toStdString(), row.applets == 1 ? "&R\u00fcckg\u00e4ngig" : "&Undo") << row.privilege;
        // The forced search stores its time in the all-users store.
        const std::string allUsers = test_support::readFile(company + "/melko.ini");
        EXPECT_EQ(allUsers.find(notDue) == std::string::npos, row.searchesUpdates)
            << row.privilege;
    }
}

TEST_F(ClientTemplateTest, TheOperatorRootOfTheConfigurationIsTrustedFromTheStart)
{
    const std::string root = shared / "operator.pem";
    test_support::writeFile(root, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(runWith("STARTED_BY_USER_AS_INTERACTIVE", nullptr, {"--operatorRootCertificate", root}), 0);
    EXPECT_EQ(seen.runResult, hx::NoError);
    EXPECT_EQ(seen.operatorRoot, root);
    EXPECT_EQ(runWith("STARTED_BY_USER_AS_INTERACTIVE"), 0);
    EXPECT_EQ(seen.operatorRoot, "") << "a later start without the setting trusts no operator root";
}

TEST_F(ClientTemplateTest, AHeadlessProcessWithoutTheRightEndsQuietlyAndFreesWhatItBuilt)
{
    struct Row {
        const char* privilege;
        quvenal::PrivilegeOfProcess holder; // the privilege of the instance already running
        hx::ErrorID expected;
        bool holderListens; // the running instance publishes its IPC address, ready for a hand-over
    };
    const std::vector<Row> rows = {
        {"STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE", quvenal::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE,
         hx::hx_ApplicationAlreadyRunning, false},
        {"STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE", quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE,
         hx::hx_AccountRestriction, false},
        {"STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE", quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE,
         hx::hx_AccountRestriction, true},
        {"STARTED_BY_SERVICE_AS_NON_INTERACTIVE", quvenal::SHUTDOWN_ALL_INSTANCES, hx::hx_AccountRestriction, false},
    };
    int handOvers = 0;
    AsClient::handOverCalls() = [&](service::IPC_ClientService&, quvenal::PrivilegeOfProcess) { ++handOvers; };
    for (const Row& row : rows) {
        seen = TemplateSeen();
        handOvers = 0;
        test_support::Worker windowProcess{"running instance"};
        SmartPtr<service::IPC_ServerService> server;
        if (row.holderListens) {
            const std::string key = service::endpointNameFrom(row.holder);
            windowProcess.run([&] {
                server = new service::IPC_ServerService;
                server->onCreationDone();
                server->listen([key] { return key; }, true);
            });
            ASSERT_TRUE(test_support::eventually(windowProcess, [&] {
                return server->isListening() && service::IPC_Addresses::published(key) == server->listenAddr();
            }));
        }
        const std::string lock = Guard::lockFolder() + "/" +
                                 Guard::lockFileName(hx::threading::translateSession(hx::threading::CurrentSessionId),
                                                     quvenal::DefaultProductName,
                                                     row.holder);
        std::string out;
        {
            // The running instance: another process holding the lock of its privilege.
            test_support::PeerProcess holder({"flock", "-n", lock, "sleep", "60"});
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!Guard::isProcessRunning(hx::threading::CurrentSessionId, quvenal::DefaultProductName, row.holder) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(Guard::isProcessRunning(hx::threading::CurrentSessionId, quvenal::DefaultProductName, row.holder))
                << lock;
            EXPECT_EQ(runWith(row.privilege, &out), 0) << row.privilege;
        }
        EXPECT_EQ(seen.runResult, row.expected) << row.privilege;
        EXPECT_EQ(seen.appletsStarted, 0) << row.privilege;
        EXPECT_EQ(seen.headlessAppletsStarted, 0) << row.privilege;
        EXPECT_EQ(handOvers, 0) << row.privilege << ": a headless start raises no window elsewhere";
        EXPECT_EQ(out, "") << row.privilege;
        if (server)
            windowProcess.run([&] {
                server->onShutdownBegin();
                server.reset();
            });
        // The exit phase gave up the lock it took (the killed holder's goes once it is reaped).
        const auto own = row.privilege == std::string("STARTED_BY_SERVICE_AS_NON_INTERACTIVE")
                             ? quvenal::STARTED_BY_SERVICE_AS_NON_INTERACTIVE
                             : quvenal::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Guard::isProcessRunning(hx::threading::CurrentSessionId, quvenal::DefaultProductName, own) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(Guard::isProcessRunning(hx::threading::CurrentSessionId, quvenal::DefaultProductName, own))
            << row.privilege;
    }
    AsClient::handOverCalls().clear();
}

// Every folder the lock could be kept in belongs to another user, so no lock can be made and no
// other instance runs: the headless and the windowed run both end in an error that says why.
TEST_F(ClientTemplateTest, ALockThatCannotBeMadeEndsTheRunInAnErrorThatSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give the folders to another user";
    test_support::EnvGuard temporaryVariable{"TMPDIR"};
    test_support::EnvGuard cacheVariable{"XDG_CACHE_HOME"};
    test_support::TempFolder temporary, cache;
    const std::string shared = temporary / ("melko-" + std::to_string(::geteuid()));
    const std::string fallback = cache / "melko-runtime";
    for (const std::string& folder : {runtime.path(), shared, fallback}) {
        ::mkdir(folder.c_str(), 0700);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0) << folder;
    }
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    std::ostringstream lines;
    AsClient::appletFactory() = [&lines](auto* objects, const auto& guard, auto& commandLine) {
        return std::unique_ptr<application::controller::IApplet>(
            new client::WindowedClient(objects, guard, commandLine, lines));
    };
    const std::string said = "Error: the single-instance lock cannot be taken: no private lock folder: " + shared +
                             " belongs to another user; " + fallback + " belongs to another user\n";
    for (const char* privilege : {"STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE", "STARTED_BY_USER_AS_INTERACTIVE"}) {
        SCOPED_TRACE(privilege);
        std::ostringstream out;
        testing::internal::CaptureStderr();
        const int status = client::runClient({"--startPrivilege", privilege},
                                             &application::controller::createStartupTemplate, out);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1) << out.str();
        EXPECT_NE(errors.find(said), std::string::npos) << errors;
    }
}

const char* const cHandOverConfig = "MELKO_HANDOVER_TEST_CONFIG";
// Made by the second instance as it starts the client template.
const char* const cSecondStartsMarker = "MELKO_HANDOVER_TEST_STARTING";

TEST(ClientHandOver, OnlyAnInteractiveInstanceIsHandedTo)
{
    using Privileges = application::controller::InstanceHandOver::Privileges;
    using quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE;
    using quvenal::STARTED_BY_USER_AS_INTERACTIVE;
    const std::vector<std::pair<Privileges, quvenal::PrivilegeOfProcess>> rows = {
        {{STARTED_BY_SERVICE_AS_INTERACTIVE, STARTED_BY_USER_AS_INTERACTIVE}, STARTED_BY_SERVICE_AS_INTERACTIVE},
        {{STARTED_BY_USER_AS_INTERACTIVE, quvenal::STARTED_AS_SERVICE}, STARTED_BY_USER_AS_INTERACTIVE},
        {{quvenal::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, quvenal::STARTED_BY_SERVICE_AS_NON_INTERACTIVE},
         quvenal::UNDEFINED_PRIVILEGE_MODE},
        {{}, quvenal::UNDEFINED_PRIVILEGE_MODE},
    };
    for (const auto& [running, target] : rows)
        EXPECT_EQ(application::controller::InstanceHandOver::target(running), target);

    // With neither running, no connection is even tried and no call is made.
    SmartPtr<service::IPC_ClientService> client(new service::IPC_ClientService);
    bool called = false;
    EXPECT_EQ(application::controller::InstanceHandOver::handOver(
                  *client, {quvenal::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE},
                  [&](service::IPC_ClientService&, quvenal::PrivilegeOfProcess) { called = true; }),
              quvenal::UNDEFINED_PRIVILEGE_MODE);
    EXPECT_FALSE(called);
    for (int privilege = quvenal::STARTED_AS_SERVICE; privilege <= quvenal::UNDEFINED_PRIVILEGE_MODE; ++privilege)
        EXPECT_FALSE(client->hasEndpoint(static_cast<quvenal::PrivilegeOfProcess>(privilege)));
    client->onShutdownBegin();
}

// The first instance of the user's session lives on a worker of this process: its guard holds
// the interactive right and its IPC server, once it listens, publishes, with one hand-over
// method that counts its calls.
class FirstInstanceOnAWorker {
public:
    FirstInstanceOnAWorker()
    {
        // The address key and the settings file carry the client's names, which the second
        // instance takes when it starts; this process has them only once an earlier case ran
        // the client.
        QCoreApplication::setOrganizationName(SettingsPersister::cOrganisation);
        QCoreApplication::setApplicationName(client::cApplicationName);
        mWorker.run([this] {
            mGuard = std::make_unique<Guard>(hx::threading::CurrentSessionId, quvenal::DefaultProductName,
                                             quvenal::STARTED_BY_USER_AS_INTERACTIVE);
            EXPECT_EQ(mGuard->tryEnforceMyRightToLife(Guard::RightLost()), hx::NoError);
            mServer = new service::IPC_ServerService;
            mServer->onCreationDone();
            mServer->rcv().registerHandler(
                "HandOverTest::show", [this](const std::string&, const service::middleware::RpcReceiver::SuccessCallback& ok,
                                             const service::middleware::RpcReceiver::FailureCallback&) {
                    ++mHandedOver;
                    ok("[]");
                });
        });
    }
    ~FirstInstanceOnAWorker()
    {
        mWorker.run([this] {
            mServer->onShutdownBegin();
            mServer.reset();
            mGuard.reset();
        });
    }

    void listen()
    {
        mWorker.run([this] {
            mServer->listen([] { return service::endpointNameFrom(quvenal::STARTED_BY_USER_AS_INTERACTIVE); }, true);
        });
    }
    // Listening with its address written, which happens in the background.
    bool published()
    {
        return test_support::eventually(mWorker, [this] {
            return mServer->isListening() &&
                   !service::IPC_Addresses::published(service::endpointNameFrom(quvenal::STARTED_BY_USER_AS_INTERACTIVE))
                        .empty();
        });
    }
    test_support::Worker& worker() { return mWorker; }
    int handedOver() const { return mHandedOver.load(); }

private:
    test_support::Worker mWorker{"first instance"};
    std::unique_ptr<Guard> mGuard;
    SmartPtr<service::IPC_ServerService> mServer;
    std::atomic<int> mHandedOver{0};
};

// A second client process of the same user runs the whole client template and hands over to
// the first.
TEST_F(ClientTemplateTest, ASecondInstanceHandsOverToTheFirstThroughTheIpc)
{
    FirstInstanceOnAWorker first;
    first.listen();
    ASSERT_TRUE(first.published());
    EXPECT_EQ(test_support::rerunTestProgram("ClientHandOverChild.SecondInstance", {{cHandOverConfig, config.path()}}),
              0);
    EXPECT_EQ(first.handedOver(), 1);
}

// A first instance that is still starting holds its right before it publishes its address, and
// a second start at that moment finds none at its first look: it looks again while it waits for
// the connection, as the IPC client's own next look would come only after the wait is over.
TEST_F(ClientTemplateTest, ASecondStartBeforeTheFirstPublishesItsAddressStillHandsOver)
{
    FirstInstanceOnAWorker first;
    const std::string starting = config / "second-starts";
    auto second = std::async(std::launch::async, [&] {
        return test_support::rerunTestProgram("ClientHandOverChild.SecondInstance",
                                              {{cHandOverConfig, config.path()}, {cSecondStartsMarker, starting}});
    });
    ASSERT_TRUE(test_support::eventually(first.worker(), [&] { return ::access(starting.c_str(), F_OK) == 0; }));
    // Well inside the second start's wait for the connection, after its first look.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    first.listen();
    EXPECT_EQ(second.get(), 0);
    EXPECT_EQ(first.handedOver(), 1);
}

// The second instance, in its own process with the first one's folders and session.
TEST(ClientHandOverChild, SecondInstance)
{
    const char* config = std::getenv(cHandOverConfig);
    if (!config)
        GTEST_SKIP() << "played by a second process of ClientTemplateTest";
    const test_support::UserSettingsFolder settings(config);
    if (const char* marker = std::getenv(cSecondStartsMarker))
        std::ofstream{marker};
    int answered = 0;
    AsClient::handOverCalls() = [&](service::IPC_ClientService& client, quvenal::PrivilegeOfProcess target) {
        client.rpc(
            target, service::middleware::Addr("", "HandOverTest::show"), "[]",
            [&](const std::string&) { answered = 1; }, [&](hx::ErrorID) { answered = 2; });
        for (int waited = 0; waited < 5000 && answered == 0; ++waited)
            hx::performSleepEx(1);
    };
    TemplateSeen seen;
    AsClient::appletFactory() = [&](auto*, const auto&, auto&) {
        return std::unique_ptr<application::controller::IApplet>(new TestApplet(seen.appletsStarted));
    };
    std::ostringstream written;
    client::runClient({"--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE", "--gateway", "127.0.0.1"},
                      [&](quvenal::MelkoStartMode) {
                          return SmartPtr<application::controller::IStartupTemplate>(new ObservedClient(seen));
                      },
                      written);
    AsClient::handOverCalls().clear();
    AsClient::appletFactory() = nullptr;
    EXPECT_EQ(answered, 1);
}

} // namespace
