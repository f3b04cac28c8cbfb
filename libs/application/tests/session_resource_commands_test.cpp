// The commands of this process's OS-session resource as peers reach them through its RPC
// receivers: the calls that act on the computer are refused with hx_AccessDenied unless the
// caller guard admits the caller, and then reach the services; an attached start answers a
// uid only when the process server started it; system information fails once with
// melko_NotImplemented; a copy knows exactly the ten names and fails any other name with
// sl_UnknownMethod before anything is sent.
#include "doubles/RecordingSessionCommandRunner.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "doubles/UnavailablePsServerService.h"
#include "service/private/ExecuteServiceImpl.h"
#include "support/DistributedFixture.h"
#include "support/Eventually.h"
#include "system_info/SystemInfoServerServiceImpl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::RecordingSessionCommandRunner;

namespace {

// An operating system whose console session the test chooses.
class ConsoleDouble : public service::OS_AbstractionService {
public:
    std::string hostName() const override { return "host"; }
    uint32_t currentProcessId() const override { return 4242; }
    uint32_t currentProcessWindowsSessionId() const override { return 7; }
    uint32_t currentConsoleWindowsSessionId() const override { return console; }
    uint32_t console = 7;
};

// A process server without an agent, or when told so one that starts every attached process under a
// fixed uid.
class StartingProcessServer : public service::UnavailablePsServerService {
public:
    void runAs(const std::string& executable, const std::string& workingDir, const std::string& commandLine,
               const service::SystemAccount& account, int32_t session, int32_t flags, int32_t elevation,
               const std::string& finish, const std::string& creator, const Pairs& custom,
               const Started& started) override
    {
        if (!startsProcesses)
            return UnavailablePsServerService::runAs(executable, workingDir, commandLine, account, session, flags,
                                                     elevation, finish, creator, custom, started);
        starts.push_back(executable + " " + finish + " " + creator + " " + custom.at(0).first + "=" +
                         custom.at(0).second);
        started(hx::NoError, "0f8fad5b-d9cb-469f-a165-70867728950e");
    }
    bool startsProcesses = false;
    std::vector<std::string> starts;
};

class SessionResourceCommands : public ::testing::Test, public test_support::DistributedFixture {
protected:
    void SetUp() override
    {
        run([&] {
            services->registerType(RecordingSessionCommandRunner::cTypeName, SmartPtr<service::Service>(runner.get()));
            services->registerType(ConsoleDouble::cTypeName, SmartPtr<service::Service>(os.get()));
            services->registerType<service::ExecuteServiceImpl>();
            services->registerType<service::SystemInfoServerServiceImpl>();
            services->registerType(StartingProcessServer::cTypeName, SmartPtr<service::Service>(processes.get()));
            repository().creator().registerType<WindowsSessionResourceImpl>();
            owned = objects->createDistributed<WindowsSessionResourceImpl>();
            copy = new WindowsSessionResourceImpl;
            copy->setAddress(::service::middleware::Addr("P", "WindowsSessionResource~7", ""), true);
            copy->bind(services, objects, "WindowsSessionResource~7");
            copy->onCreationDone();
            copy->setStateWord(DistributedDO_Base::cInSync);
        });
    }
    void TearDown() override
    {
        run([&] {
            owned.reset();
            copy.reset();
        });
    }
    // The argument text that a copy sends for each of the calls that act on the computer.
    std::vector<std::pair<std::string, std::string>> sentCommands()
    {
        const boost::function<void()> none;
        const boost::function<void(hx::ErrorID)> noFailure;
        std::vector<std::pair<std::string, std::string>> sent;
        run([&] {
            rpc->clientCalls.clear();
            copy->invoke("runAs", &WindowsSessionResource::runAs,
                         ExecutableOptions("/bin/true", "", hx::threading::CurrentSessionId), 4294967295u, none, noFailure);
            copy->invoke("runAsAttached", &WindowsSessionResource::runAsAttached,
                         ExecutableOptionsEx("/bin/cat", "", hx::threading::CurrentSessionId),
                         AttachOptions(service::IfCmdFinishes, CompanyAccountIdentity("acme"), {{"case", "<7>"}}), none,
                         noFailure);
            copy->invoke("reboot", &WindowsSessionResource::reboot, std::string("now"), 5u, none, noFailure);
            copy->invoke("logoff", &WindowsSessionResource::logoff, none, noFailure);
            copy->invoke("ctrlAltDel", &WindowsSessionResource::ctrlAltDel, none, noFailure);
        });
        settle();
        run([&] {
            for (const auto& call : rpc->clientCalls)
                sent.emplace_back(call.method.substr(call.method.find("::") + 2), call.params);
        });
        return sent;
    }
    // The argument text sent for the named call (the calls need not leave in the order made).
    static std::string paramsOf(const std::vector<std::pair<std::string, std::string>>& sent, const std::string& name)
    {
        for (const auto& [method, params] : sent)
            if (method == name)
                return params;
        ADD_FAILURE() << "no call " << name << " was sent";
        return std::string();
    }
    // Calls the owned resource's receiver as the caller would over the server.
    void receive(const std::string& name, const std::string& params, const std::string& caller = "P")
    {
        run([&] {
            rpc->rcv().invoke(
                owned->getIdentity() + "::" + name, params, [this](const std::string& text) { answers.push_back(text); },
                [this](hx::ErrorID error) { answers.push_back(std::to_string(error)); }, caller);
        });
    }
    std::vector<std::string> answered()
    {
        std::vector<std::string> copyOf;
        run([&] { copyOf = answers; });
        return copyOf;
    }

    SmartPtr<RecordingSessionCommandRunner> runner{new RecordingSessionCommandRunner};
    SmartPtr<ConsoleDouble> os{new ConsoleDouble};
    SmartPtr<StartingProcessServer> processes{new StartingProcessServer};
    SmartPtr<WindowsSessionResourceImpl> owned, copy;
    std::vector<std::string> answers; // on the worker
};

} // namespace

TEST_F(SessionResourceCommands, CallsThatActOnTheComputerAreServedOnlyForCallersTheGuardAdmits)
{
    const auto sent = sentCommands();
    ASSERT_EQ(sent.size(), 5u);
    for (const auto& [name, params] : sent)
        receive(name, params);
    settle();
    EXPECT_EQ(answered(), std::vector<std::string>(5, "100560"));
    EXPECT_TRUE(runner->calls.empty());

    run([&] {
        answers.clear();
        owned->setCallerGuard([](const std::string& caller) { return caller == "P"; });
    });
    receive("reboot", paramsOf(sent, "reboot"), "Q");
    for (const auto& [name, params] : sent)
        if (name != "runAs")
            receive(name, params);
    settle();
    run([&] {
        std::multiset<std::string> got(answers.begin(), answers.end());
        // A process server without an agent starts nothing: no uid, its failure.
        EXPECT_EQ(got, (std::multiset<std::string>{"100560", "100507", "[]", "[]", "[]"}));
    });
    EXPECT_EQ(runner->calls, (std::vector<std::string>{"reboot now 5", "logoff", "ctrlAltDel"}));
}

TEST_F(SessionResourceCommands, ADetachedStartFromAPeerAnswersTheProcessIdOnceTheProgramHasEnded)
{
    const auto sent = sentCommands();
    run([&] { owned->setCallerGuard([](const std::string&) { return true; }); });
    receive("runAs", paramsOf(sent, "runAs"));
    ASSERT_TRUE(test_support::eventually(worker, [&] { return !answers.empty(); }));
    const std::string answer = answered().at(0);
    ASSERT_EQ(answer.front(), '[') << answer;
    EXPECT_GT(std::stol(answer.substr(1)), 0) << answer;
}

TEST_F(SessionResourceCommands, AnAttachedStartAnswersTheUidOfTheStartedProcess)
{
    run([&] {
        processes->startsProcesses = true;
        owned->setCallerGuard([](const std::string&) { return true; });
    });
    const auto sent = sentCommands();
    receive("runAsAttached", paramsOf(sent, "runAsAttached"));
    settle();
    EXPECT_EQ(answered(), std::vector<std::string>{R"(["0f8fad5b-d9cb-469f-a165-70867728950e"])"});
    run([&] { EXPECT_EQ(processes->starts, std::vector<std::string>{"/bin/cat IfCmdFinishes acme case=<7>"}); });
}

TEST_F(SessionResourceCommands, OutsideTheConsoleSessionTheSessionCommandsFailWithWrongState)
{
    const auto sent = sentCommands();
    run([&] {
        os->console = 3;
        owned->setCallerGuard([](const std::string&) { return true; });
    });
    for (const char* name : {"reboot", "logoff", "ctrlAltDel"})
        receive(name, paramsOf(sent, name));
    settle();
    EXPECT_EQ(answered(), std::vector<std::string>(3, "100003"));
    EXPECT_TRUE(runner->calls.empty());
}

TEST_F(SessionResourceCommands, TheUnguardedCommandsAnswerEveryCaller)
{
    receive("gatherSystemInformation", "[]");
    receive("enableTLX_afterReboot", "[]");
    receive("enableTLX_forConsole", "[]");
    receive("resolvePathToFTP_Conform", R"([""])");
    settle();
    // The SFTP server is not registered here: no path is offered.
    EXPECT_EQ(answered(), (std::vector<std::string>{"2", "2", "2", R"([""])"}));
}

TEST_F(SessionResourceCommands, ACopyKnowsTheTenNamesAndFailsAnyOtherBeforeSending)
{
    std::vector<std::string> failures;
    run([&] {
        EXPECT_EQ(copy->functionNames(),
                  (std::set<std::string>{"runAs", "runAsAttached", "gatherSystemInformation", "reboot", "logoff",
                                         "ctrlAltDel", "enableTLX_afterReboot", "enableTLX_forConsole",
                                         "resolvePathToFTP_Conform", "resolvePath"}));
        rpc->clientCalls.clear();
        for (const char* name : {"show", "enableLog", "RUNAS"})
            copy->invoke(name, &WindowsSessionResource::logoff, boost::function<void()>(),
                         [&failures](hx::ErrorID error) { failures.push_back(std::to_string(error)); });
        EXPECT_TRUE(failures.empty());
        EXPECT_FALSE(rpc->rcv().hasHandler(owned->getIdentity() + "::show"));
    });
    settle();
    run([&] {
        EXPECT_EQ(failures, std::vector<std::string>(3, "100121"));
        EXPECT_TRUE(rpc->clientCalls.empty());
    });
}
