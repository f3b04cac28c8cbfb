// The commands of this process's OS-session resource over recording services on a worker:
// restart, log-off and the secure-attention sequence reach the session command runner only in
// the console session and otherwise fail with sl_WrongState after the call; a detached start
// answers the process id once the program has ended or sl_TimeOut; paths expand only the
// tools folder; system information answers exactly once and its gathering leaves the stop
// list when it answers; every answer comes on a later turn of the worker, and none after the
// commands have gone.
#include "doubles/RecordingSessionCommandRunner.h"
#include "domainmodel/computer/impl/SessionCommands.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteServiceImpl.h"
#include "support/ConsoleLog.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"
#include "support/Worker.h"
#include "system_info/SystemInfoServerServiceImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using application::dm::SessionCommands;
using test_support::RecordingSessionCommandRunner;

namespace {

// Keeps every gathering's callbacks; the test answers them.
class HeldSystemInfo : public service::SystemInfoServerService {
public:
    void set(const service::ProcessFactory&) override {}
    Stop gatherSystemInformation(const Gathered& gathered, const Failure& failure) override
    {
        pending.push_back({gathered, failure});
        const size_t index = pending.size() - 1;
        if (index % 2)
            return Stop(); // some gatherings have nothing to stop
        return [this, index] { stopped.push_back(index); };
    }
    struct Gathering {
        Gathered gathered;
        Failure failure;
    };
    std::vector<Gathering> pending;
    std::vector<size_t> stopped;
};

class SessionCommandsTest : public ::testing::Test {
protected:
    SessionCommandsTest()
    {
        services.registerType(RecordingSessionCommandRunner::cTypeName, SmartPtr<service::Service>(runner.get()));
        services.registerType<service::ExecuteServiceImpl>();
        worker.run([&] {
            commands = std::make_unique<SessionCommands>(
                &services, [this] { return console; }, [](const std::string& path) { return "/sftp" + path; });
        });
    }
    ~SessionCommandsTest() override
    {
        worker.run([&] { commands.reset(); });
    }
    SessionCommands::ResultCallback success()
    {
        return [this](const std::string& text) { seen.push_back(text); };
    }
    SessionCommands::FailureCallback failure()
    {
        return [this](hx::ErrorID error) { seen.push_back("failure " + std::to_string(error)); };
    }
    // Lets queued answers run.
    void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }
    std::vector<std::string> answers()
    {
        std::vector<std::string> copy;
        worker.run([&] { copy = seen; });
        return copy;
    }

    test_support::Worker worker;
    service::ServiceRepository services;
    SmartPtr<RecordingSessionCommandRunner> runner{new RecordingSessionCommandRunner};
    std::unique_ptr<SessionCommands> commands; // on the worker
    bool console = false;
    std::vector<std::string> seen; // on the worker
};

} // namespace

TEST_F(SessionCommandsTest, SessionEndCommandsReachTheRunnerOnlyInTheConsoleSessionAndAnswerAfterTheCall)
{
    struct Case {
        bool console;
        hx::ErrorID reply;
        std::vector<std::string> calls;
        std::string answer;
    };
    const Case cases[] = {
        {false, hx::NoError, {}, "failure 100003"},
        {true, hx::NoError, {"reboot  0", "logoff", "ctrlAltDel"}, "[]"},
        {true, hx::hx_UnknownOsError, {"reboot  0", "logoff", "ctrlAltDel"}, "failure 100562"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        worker.run([&] {
            console = c.console;
            runner->reply = c.reply;
            runner->calls.clear();
            seen.clear();
            commands->reboot("", 0, success(), failure());
            commands->logoff(success(), failure());
            commands->ctrlAltDel(success(), failure());
            EXPECT_TRUE(seen.empty()) << "answered inside the call";
        });
        settle();
        EXPECT_EQ(runner->calls, c.calls);
        EXPECT_EQ(answers(), std::vector<std::string>(3, c.answer));
    }
}

TEST_F(SessionCommandsTest, TheRestartTextAndNumberReachTheRunnerUnchanged)
{
    worker.run([&] {
        console = true;
        commands->reboot("maintenance at noon", 4294967295u, success(), failure());
    });
    settle();
    EXPECT_EQ(runner->calls, std::vector<std::string>{"reboot maintenance at noon 4294967295"});
}

TEST_F(SessionCommandsTest, ADetachedStartAnswersTheProcessIdAtItsEndOrTheTimeOut)
{
    test_support::ConsoleLog log;
    application::dm::ExecutableOptions quick("/bin/true", "--secret-word hunter2", hx::threading::CurrentSessionId);
    // A wait of 0 ends at once, whether or not the program still runs.
    application::dm::ExecutableOptions unwaited("/bin/true", "", hx::threading::CurrentSessionId);
    worker.run([&] {
        commands->runAs(quick, 4294967295u, success(), failure());
        commands->runAs(unwaited, 0, success(), failure());
        EXPECT_TRUE(seen.empty());
    });
    const bool bothAnswered = test_support::eventually(worker, [&] { return seen.size() == 2; });
    // The capture ends before the checks, so that their failure messages are seen.
    const std::string logged = log.stop();
    ASSERT_TRUE(bothAnswered);
    const std::vector<std::string> all = answers();
    EXPECT_EQ(std::count(all.begin(), all.end(), "failure 100001"), 1) << ::testing::PrintToString(all);
    const auto id = std::find_if(all.begin(), all.end(), [](const std::string& a) { return a.front() == '['; });
    ASSERT_NE(id, all.end());
    EXPECT_GT(std::stol(id->substr(1)), 0) << *id;
    EXPECT_EQ(id->back(), ']');
    EXPECT_EQ(logged.find("hunter2"), std::string::npos) << logged;
}

TEST_F(SessionCommandsTest, PathsExpandOnlyTheToolsFolder)
{
    test_support::EnvGuard shared("MELKO_SHARED_ROOT");
    setenv("MELKO_SHARED_ROOT", "/srv/shared", 1);
    worker.run([&] {
        commands->resolvePath("%tool_directory%/sftp", success());
        commands->resolvePath("$HOME/%PATH%/${USER}", success());
        commands->resolvePathToFTP_Conform("%tool_directory%/x", success());
        commands->resolvePathToFTP_Conform("", success());
    });
    EXPECT_EQ(answers(), (std::vector<std::string>{R"(["/srv/shared/quvenal/tools/sftp"])", R"(["$HOME/%PATH%/${USER}"])",
                                                   R"(["/sftp/srv/shared/quvenal/tools/x"])", R"(["/sftp"])"}));
    std::unique_ptr<SessionCommands> withoutSftp;
    worker.run([&] {
        seen.clear();
        withoutSftp = std::make_unique<SessionCommands>(&services, SessionCommands::ConsoleTest(), SessionCommands::FtpPath());
        withoutSftp->resolvePathToFTP_Conform("", success());
        withoutSftp.reset();
    });
    EXPECT_EQ(answers(), std::vector<std::string>{R"([""])"});
}

TEST_F(SessionCommandsTest, TheTLXFeatureFailsWithNotImplemented)
{
    worker.run([&] {
        commands->enableTLX(failure());
        EXPECT_TRUE(seen.empty());
    });
    settle();
    EXPECT_EQ(answers(), std::vector<std::string>{"failure 2"});
}

TEST_F(SessionCommandsTest, SystemInformationFailsOnceWithNotImplementedAndLeavesNoEntry)
{
    services.registerType<service::SystemInfoServerServiceImpl>();
    worker.run([&] {
        commands->gatherSystemInformation(success(), failure());
        EXPECT_EQ(commands->runningGatherers(), 1u);
    });
    settle();
    EXPECT_EQ(answers(), std::vector<std::string>{"failure 2"});
    worker.run([&] { EXPECT_EQ(commands->runningGatherers(), 0u); });
}

TEST_F(SessionCommandsTest, EachGatheringAnswersOnceLeavesTheStopListWhenItAnswersAndTheRestAreStopped)
{
    SmartPtr<HeldSystemInfo> info(new HeldSystemInfo);
    services.registerType(HeldSystemInfo::cTypeName, SmartPtr<service::Service>(info.get()));
    worker.run([&] {
        for (int i = 0; i < 4; ++i)
            commands->gatherSystemInformation(success(), failure());
        const char bytes[] = "ab";
        info->pending[0].gathered(hx::mem::MemoryAtomList(bytes, 2));
        info->pending[1].failure(hx::sl_DataContentError);
        info->pending[3].failure(hx::NoError); // no answer of its own: it only ends the gathering
    });
    settle();
    const std::vector<std::string> all = answers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], "failure 100002");
    sl::JsonMessage answer;
    answer.reset(all[0]);
    hx::mem::MemoryAtomList read;
    answer.ReadBinary(read);
    std::string bytes;
    read.peek(bytes);
    EXPECT_EQ(bytes, "ab");
    worker.run([&] {
        EXPECT_EQ(commands->runningGatherers(), 1u);
        commands->stopRunningSysInfoGatherer();
        EXPECT_EQ(commands->runningGatherers(), 0u);
        EXPECT_EQ(info->stopped, std::vector<size_t>{2});
    });
}

TEST_F(SessionCommandsTest, AnswersThatArriveAfterTheCommandsHaveGoneAreDropped)
{
    SmartPtr<HeldSystemInfo> info(new HeldSystemInfo);
    services.registerType(HeldSystemInfo::cTypeName, SmartPtr<service::Service>(info.get()));
    worker.run([&] {
        console = true;
        commands->gatherSystemInformation(success(), failure());
        commands->reboot("", 0, success(), failure()); // its answer is queued
        commands.reset();
        info->pending[0].failure(hx::melko_NotImplemented);
    });
    settle();
    EXPECT_TRUE(answers().empty());
}
