// The commands of an OS-session resource between two clients of the test connection server,
// run as the command of `testing/connection-server run -- …`: client A owns its real session
// resource over a recording session command runner, the interim execute service and the SFTP
// server double, and admits every caller; client B follows A's published resource and sends
// the commands through its computer's resources and through the copy itself. A detached start
// of /bin/true answers its process id, or sl_TimeOut with a wait of 0 or one that ends while
// the program runs; restart, log-off and the secure-attention sequence fail with
// sl_WrongState outside A's console session and reach the recording runner inside it; paths
// expand only the tools folder; the TLX functions fail with melko_NotImplemented; an
// unregistered name fails with sl_UnknownMethod.
#include "doubles/RecordingSessionCommandRunner.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/resource/ComputerResources.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "support/SFTP_ServerServiceDouble.h"
#include "doubles/UnavailablePsServerService.h"
#include "service/DistributedDO_Repository.h"
#include "service/private/ExecuteServiceImpl.h"
#include "startup/ProductInfo.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"
#include "system_info/SystemInfoServerServiceImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

constexpr auto cSession = hx::threading::LOGON_SESSION_ID(7);

// A client whose services make a whole session resource; the operating system tells session 7.
class CommandsClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start([this](service::ServiceRepository& services) {
            static int clients = 0;
            os->host = "pc" + std::to_string(++clients); // each client its own home on the server
            os->session = os->consoleSession = cSession;
            services.registerType(service::OS_AbstractionService::cTypeName, SmartPtr<service::Service>(os.get()));
            services.registerType(test_support::RecordingSessionCommandRunner::cTypeName,
                                  SmartPtr<service::Service>(runner.get()));
            services.registerType(service::SFTP_ServerService::cTypeName, SmartPtr<service::Service>(sftp.get()));
            services.registerType<service::ExecuteServiceImpl>();
            services.registerType<service::SystemInfoServerServiceImpl>();
            services.registerType<service::UnavailablePsServerService>();
        });
        run([&] { objects->distributedRepository()->creator().registerType<WindowsSessionResourceImpl>(); });
    }
    ~CommandsClient()
    {
        run([&] {
            resources.reset();
            copy.reset();
            owned.reset();
        });
    }

    SmartPtr<test_support::FakeOs> os{new test_support::FakeOs};
    SmartPtr<test_support::RecordingSessionCommandRunner> runner{new test_support::RecordingSessionCommandRunner};
    SmartPtr<service::SFTP_ServerServiceDouble> sftp{new service::SFTP_ServerServiceDouble};
    SmartPtr<WindowsSessionResourceImpl> owned;  // A's own resource
    SmartPtr<WindowsSessionResource> copy;       // B's copy of A's
    SmartPtr<ComputerResources> resources;       // B's resources of A's computer
    std::vector<std::string> answers;            // on the worker
};

class ConnectionServerSessionCommands : public test_support::TwoClientsOnTheServer<CommandsClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        std::string address;
        a.run([&] {
            a.sftp->offer(melko::ProductInfo::expandMelkoPath("%tool_directory%/x"), "/tools/x");
            a.owned = SmartPtr<WindowsSessionResourceImpl>(
                dynamic_cast<WindowsSessionResourceImpl*>(a.objects->createDistributed<WindowsSessionResource>().get()));
            ASSERT_TRUE(a.owned);
            a.owned->setCallerGuard([](const std::string&) { return true; });
            address = a.owned->getAddr();
        });
        // One lookup at a time; its answer may come after a later poll.
        auto finding = std::make_shared<std::pair<SmartPtr<DomainObject>, bool>>();
        ASSERT_TRUE(b.eventually([&] {
            if (!finding->first && !finding->second) {
                finding->second = true;
                b.objects->distributedRepository()->find(
                    address, [finding](const SmartPtr<DomainObject>& found) { finding->first = found; },
                    [finding](hx::ErrorID) { finding->second = false; });
            }
            b.copy = SmartPtr<WindowsSessionResource>(dynamic_cast<WindowsSessionResource*>(finding->first.get()));
            return b.copy && inSync(SmartPtr<DistributedDO_Base>(b.copy.get())) && b.copy->ownWindowsSessionId() == cSession;
        }));
        b.run([&] {
            b.resources = new ComputerResources;
            SmartPtr<ComputerResources::ResourceList> list(new ComputerResources::ResourceList);
            list->emplace_back(SmartPtr<User>(), b.copy);
            b.resources->subscribeResources(list);
        });
    }
    CurrentResource::Done done(const std::string& what)
    {
        return [this, what] { b.answers.push_back(what); };
    }
    CurrentResource::Failure failed(const std::string& what)
    {
        return [this, what](hx::ErrorID error) { b.answers.push_back(what + " " + std::to_string(error)); };
    }
    // B's answers once count of them have arrived, sorted.
    std::vector<std::string> answersOfB(size_t count)
    {
        EXPECT_TRUE(b.eventually([&] { return b.answers.size() >= count; }));
        std::vector<std::string> sorted;
        b.run([&] {
            sorted = b.answers;
            b.answers.clear();
        });
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};

} // namespace

TEST_F(ConnectionServerSessionCommands, SessionEndCommandsNeedTheConsoleSessionAndReachOnlyTheRecordingRunner)
{
    a.run([&] { a.os->consoleSession = 3; });
    const auto sendAll = [&] {
        b.run([&] {
            b.resources->reboot(cSession, "now", 5, done("rebooted"), failed("reboot"));
            b.resources->logoff(cSession, done("logged off"), failed("logoff"));
            b.resources->ctrlAltDel(cSession, done("sent"), failed("ctrlAltDel"));
        });
    };
    sendAll();
    EXPECT_EQ(answersOfB(3), (std::vector<std::string>{"ctrlAltDel 100003", "logoff 100003", "reboot 100003"}));
    a.run([&] {
        EXPECT_TRUE(a.runner->calls.empty());
        a.os->consoleSession = cSession;
    });
    sendAll();
    EXPECT_EQ(answersOfB(3), (std::vector<std::string>{"logged off", "rebooted", "sent"}));
    a.run([&] { EXPECT_EQ(a.runner->calls, (std::vector<std::string>{"reboot now 5", "logoff", "ctrlAltDel"})); });
}

TEST_F(ConnectionServerSessionCommands, ADetachedStartAnswersTheProcessIdOrTheTimeOutAndTLXFails)
{
    const ExecutableOptions program("/bin/true", "", cSession);
    b.run([&] {
        b.resources->runAsDetached(program, 4294967295u, done("ended"), failed("runAs"));
        b.resources->runAsDetached(program, 0, done("ended"), failed("runAs"));
        // A wait that ends while the program still runs; the program ends soon after by itself.
        b.resources->runAsDetached(ExecutableOptions("/bin/sleep", "1", cSession), 200, done("slept"), failed("sleep"));
        b.resources->enableTLX_forConsole(cSession, done("tlx"), failed("tlx"));
        b.resources->enableTLX_afterReboot(cSession, done("tlx"), failed("tlx"));
        b.copy->invoke("runAs", &WindowsSessionResource::runAs, program, 4294967295u,
                       boost::function<void(long)>([&](long id) { b.answers.push_back("id " + std::to_string(id > 0)); }),
                       failed("runAs"));
    });
    EXPECT_EQ(answersOfB(6),
              (std::vector<std::string>{"ended", "id 1", "runAs 100001", "sleep 100001", "tlx 2", "tlx 2"}));
}

TEST_F(ConnectionServerSessionCommands, PathsExpandOnlyTheToolsFolderAndUnknownNamesFailBeforeSending)
{
    const std::string tools = melko::ProductInfo::expandMelkoPath("%tool_directory%");
    const auto text = [&](const std::string& what) {
        return boost::function<void(const std::string&)>(
            [&, what](const std::string& value) { b.answers.push_back(what + " " + value); });
    };
    b.run([&] {
        b.copy->invoke("resolvePath", &WindowsSessionResource::resolvePath, std::string("%tool_directory%/x $HOME"),
                       text("path"), failed("path"));
        b.copy->invoke("resolvePathToFTP_Conform", &WindowsSessionResource::resolvePathToFTP_Conform,
                       std::string("%tool_directory%/x"), text("ftp"), failed("ftp"));
        b.copy->invoke("resolvePathToFTP_Conform", &WindowsSessionResource::resolvePathToFTP_Conform, std::string(),
                       text("empty"), failed("empty"));
        b.copy->invoke("show", &WindowsSessionResource::logoff, done("show"), failed("show"));
    });
    EXPECT_EQ(answersOfB(4), (std::vector<std::string>{"empty ", "ftp /tools/x", "path " + tools + "/x $HOME",
                                                      "show 100121"}));
}
