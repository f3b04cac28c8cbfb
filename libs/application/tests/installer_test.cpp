// The Rareri-Doza installer over a scripted update service and a recording execute service:
// what it fetches, the argument vector of the setup, progress in percent (also for sizes not
// known yet), the session's log events, a cancel reported once, and the outcome codes, a
// setup's own failing end among them.
#include "doubles/StubSetups.h"
#include "doubles/UpdateFixture.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "service/TypeWordTable.h"
#include "service/private/ExecuteServiceImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using application::dm::InstallRemoteHostService;
using test_support::entryPoint;
using Words = std::vector<std::string>;

namespace {

// Stands in for the session: the log events it receives, on the main thread.
class SessionLog : public hx::delegate::CallBack {
public:
    ~SessionLog() override { disconnect_all(); }
    void onLogEvent(const application::dm::LogEvent& event) { ids.push_back(event.id); }
    std::vector<application::dm::LogID> ids;
};

class InstallerTest : public testing::Test {
protected:
    explicit InstallerTest(service::ExecuteService* execute = nullptr) : fixture(true, execute)
    {
        fixture.settle([&] {
            fixture.objects->localRepository().creator().registerType<InstallRemoteHostService>();
            installer = fixture.objects->instance<InstallRemoteHostService>();
            fixture.objects->instance<application::dm::LogEventService>()->logEvent().connect(
                &session, &SessionLog::onLogEvent, hx::threading::currentThreadInfo());
            installer->set([this](int percent) { progress.push_back(percent); });
            installer->set(InstallRemoteHostService::inSessionArguments("Firma mit Blanks"));
        });
    }
    ~InstallerTest() override
    {
        fixture.run([&] {
            session.disconnect_all();
            installer.reset();
        });
    }
    void start()
    {
        fixture.settle([&] {
            installer->start([this](const std::string& json) { outcome.push_back("success " + json); },
                             [this](hx::ErrorID e) { outcome.push_back("result " + std::to_string(e)); });
        });
    }
    void answer(hx::ErrorID error, const std::vector<service::IUpdateComponent::EntryPoint>& found, size_t request = 0)
    {
        fixture.settle([&] { fixture.updates->requests.at(request).answer(error, found); });
    }
    void reportStart(hx::ErrorID error, long processId)
    {
        fixture.settle([&] { fixture.execute->starts.back().started(error, processId); });
    }

    test_support::UpdateFixture fixture;
    SmartPtr<InstallRemoteHostService> installer;
    SessionLog session;
    std::vector<int> progress;
    std::vector<std::string> outcome;
};

} // namespace

TEST_F(InstallerTest, FetchesAnyVersionOfTheRemoteHostSetupAndReportsAnEmptyAnswerAsClosed)
{
    start();
    ASSERT_EQ(fixture.updates->requests.size(), 1u);
    const auto& request = fixture.updates->requests[0];
    EXPECT_TRUE(request.download);
    EXPECT_EQ(request.role, melko::remoteHostSetup);
    EXPECT_TRUE(request.range.first.isAny());
    EXPECT_TRUE(request.range.second.isAny());
    EXPECT_EQ(request.description.getServer(), "updates.melko.test");
    answer(hx::NoError, {});
    EXPECT_EQ(progress, std::vector<int>{100});
    EXPECT_EQ(session.ids, std::vector<application::dm::LogID>{38});
    EXPECT_EQ(outcome, Words{"result 100200"});
    EXPECT_TRUE(fixture.execute->starts.empty());
}

TEST_F(InstallerTest, RunsTheSetupAsAdminWithItsParametersAndTheCompanyAsOneArgument)
{
    for (const char* startParams : {"-q  --silent", ""}) {
        SCOPED_TRACE(startParams);
        outcome.clear();
        start();
        answer(hx::NoError, {entryPoint("/tmp/rh/setup", "15.1.0.0", startParams)},
               fixture.updates->requests.size() - 1);
        ASSERT_FALSE(fixture.execute->starts.empty());
        const auto& run = fixture.execute->starts.back();
        EXPECT_EQ(run.how, "runAsAdmin");
        EXPECT_EQ(run.program, "/tmp/rh/setup");
        Words expected = service::ExecuteService::wordsOf(startParams);
        expected.insert(expected.end(), {"/CompanyAccountId=FFirma mit Blanks", "/InSessionInstall"});
        EXPECT_EQ(run.arguments, expected);
        EXPECT_EQ(run.session, hx::threading::CurrentSessionId);
        EXPECT_EQ(run.flags, 1);
        EXPECT_EQ(run.waitMs, 600000u);
        reportStart(hx::NoError, 4711);
        EXPECT_EQ(outcome, (Words{"success [\"\"]", "result 0"}));
    }
    EXPECT_TRUE(session.ids.empty());
}

TEST_F(InstallerTest, ProgressIsInWholePercentWithinZeroToHundredAndNoneWithoutATotal)
{
    start();
    fixture.settle([&] {
        const auto& report = fixture.updates->requests[0].progress;
        report(1, 3);
        report(2, 3);
        report(97, 194); // half, which in double precision lies just below 50
        report(97, 97);  // all, just below 100 in double precision
        report(5, 0);    // no size yet
        report(5, -1);   // no size yet
        report(9, 3);    // more than announced
    });
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 50, 100, 100}));
}

TEST_F(InstallerTest, ACancelReportsRefusedOnceAndTheCancelledFetchIsDropped)
{
    start();
    fixture.settle([&] { installer->cancelDownload(); });
    EXPECT_EQ(session.ids, std::vector<application::dm::LogID>{36});
    EXPECT_EQ(outcome, Words{"result 100202"});
    EXPECT_EQ(fixture.updates->cancels, 1);
    fixture.settle([&] { fixture.updates->requests[0].progress(3, 3); });
    answer(hx::NoError, {entryPoint("/tmp/rh/setup", "15.1.0.0")});
    answer(hx::hx_UserCanceldAction, {});
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(outcome, Words{"result 100202"});
    EXPECT_TRUE(fixture.execute->starts.empty());
    EXPECT_EQ(session.ids, std::vector<application::dm::LogID>{36});
    // The cancelled request is answered: the next one does not end it a second time.
    start();
    EXPECT_EQ(outcome, Words{"result 100202"});
}

// A supporter who asks again while his first installation still runs: the first request ends at
// once as a cancelled one, and what its download or its setup reports later reaches neither.
TEST_F(InstallerTest, ASecondRequestEndsTheOneStillRunningAndHearsOnlyItsOwnOutcome)
{
    for (const bool setupRunning : {false, true}) {
        SCOPED_TRACE(setupRunning ? "while the first setup runs" : "while the first download runs");
        outcome.clear();
        const size_t first = fixture.updates->requests.size();
        const size_t firstStart = fixture.execute->starts.size();
        start();
        if (setupRunning)
            answer(hx::NoError, {entryPoint("/tmp/rh/setup", "15.1.0.0")}, first);
        Words second;
        fixture.settle([&] {
            installer->start([&second](const std::string& json) { second.push_back("success " + json); },
                             [&second](hx::ErrorID e) { second.push_back("result " + std::to_string(e)); });
        });
        EXPECT_EQ(outcome, Words{"result 100202"});
        if (setupRunning)
            reportStart(hx::NoError, 4711);
        else
            answer(hx::NoError, {entryPoint("/tmp/rh/setup", "15.1.0.0")}, first);
        EXPECT_TRUE(second.empty());
        EXPECT_EQ(fixture.execute->starts.size(), firstStart + (setupRunning ? 1u : 0u));
        answer(hx::NoError, {entryPoint("/tmp/rh/setup", "15.1.0.0")}, first + 1);
        reportStart(hx::NoError, 4712);
        EXPECT_EQ(second, (Words{"success [\"\"]", "result 0"}));
        EXPECT_EQ(outcome, Words{"result 100202"});
    }
    // The request that ended the one before it is ended the same way by the next.
    outcome.clear();
    start();
    Words second;
    fixture.settle([&] {
        installer->start([&second](const std::string& json) { second.push_back("success " + json); },
                         [&second](hx::ErrorID e) { second.push_back("result " + std::to_string(e)); });
        installer->start([](const std::string&) {}, [](hx::ErrorID) {});
    });
    EXPECT_EQ(outcome, Words{"result 100202"});
    EXPECT_EQ(second, Words{"result 100202"});
}

TEST_F(InstallerTest, AFailedDownloadOrStartIsLoggedAndReportedWithItsCode)
{
    struct Case {
        const char* what;
        hx::ErrorID download;
        hx::ErrorID start; // NoError: no start reached
        std::vector<application::dm::LogID> events;
        Words outcome;
    };
    const Case cases[] = {
        {"download failed", hx::sl_ConnectionClosed, hx::NoError, {38}, {"result 100200"}},
        {"cancelled by the user", hx::hx_UserCanceldAction, hx::NoError, {}, {"result 100200"}},
        {"start failed", hx::NoError, hx::hx_CouldNotExecuteProcess, {39}, {"result 100505"}},
        {"setup still running after the wait", hx::NoError, hx::sl_TimeOut, {39}, {"result 100505"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.ids.clear();
        outcome.clear();
        start();
        const size_t request = fixture.updates->requests.size() - 1;
        if (c.download != hx::NoError) {
            answer(c.download, {}, request);
        } else {
            answer(hx::NoError, {entryPoint("/tmp/rh/setup", "15.1.0.0")}, request);
            reportStart(c.start, -1);
        }
        EXPECT_EQ(session.ids, c.events);
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST_F(InstallerTest, ASetupOlderThanTheRunningModuleIsRefusedAsASetupThatCouldNotRun)
{
    fixture.runningVersion("15.0.3.7");
    start();
    answer(hx::NoError, {entryPoint("/tmp/rh/setup", "14.9.0.0")});
    EXPECT_TRUE(fixture.execute->starts.empty());
    EXPECT_EQ(session.ids, std::vector<application::dm::LogID>{39});
    EXPECT_EQ(outcome, Words{"result 100505"});
    const auto* row = application::service::typeWordRow("InstallRemoteHostService");
    ASSERT_TRUE(row);
    EXPECT_EQ(installer->getVersion(), row->version);
}

namespace {

// The installer over the interim execute service, whose administrator starts go through a
// launcher that starts the stub setup plainly.
class InstallerStartTest : public InstallerTest {
protected:
    InstallerStartTest() : InstallerTest(new service::ExecuteServiceImpl)
    {
        hx::threading::setPrivilegedLauncher(launcher);
    }
    ~InstallerStartTest() override
    {
        hx::threading::setPrivilegedLauncher(std::make_shared<hx::threading::PkexecLauncher>());
    }
    // The outcome once the result arrived (bounded wait).
    Words awaitOutcome()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Words seen;
        while (std::chrono::steady_clock::now() < deadline) {
            fixture.run([&] { seen = outcome; });
            if (!seen.empty() && seen.back().rfind("result", 0) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen;
    }

    test_support::StubSetups setups;
    std::shared_ptr<test_support::PlainLauncher> launcher = std::make_shared<test_support::PlainLauncher>();
};

} // namespace

TEST_F(InstallerStartTest, TheSetupGetsItsParametersSplitAndTheCompanyAsOneArgument)
{
    const std::string setup = setups.script("rh_setup");
    start();
    answer(hx::NoError, {entryPoint(setup, "15.1.0.0", " -q  --silent ")});
    EXPECT_EQ(awaitOutcome(), (Words{"success [\"\"]", "result 0"}));
    Words received;
    ASSERT_TRUE(test_support::StubSetups::argumentsOf(setup, &received));
    EXPECT_EQ(received, (Words{"-q", "--silent", "/CompanyAccountId=FFirma mit Blanks", "/InSessionInstall"}));
    EXPECT_TRUE(session.ids.empty());
}

TEST_F(InstallerStartTest, OnlyASetupThatEndsWithStatusZeroCountsAsInstalled)
{
    struct Case {
        int exitCode;
        Words outcome;
        std::vector<application::dm::LogID> events;
    };
    const Case cases[] = {
        {0, {"success [\"\"]", "result 0"}, {}},
        {1, {"result 100505"}, {39}},
        {77, {"result 100505"}, {39}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        fixture.run([&] {
            outcome.clear();
            session.ids.clear();
        });
        const std::string setup = setups.heldScript("rh_setup_" + std::to_string(c.exitCode), c.exitCode);
        test_support::StubSetups::release(setup);
        start();
        answer(hx::NoError, {entryPoint(setup, "15.1.0.0")}, fixture.updates->requests.size() - 1);
        EXPECT_EQ(awaitOutcome(), c.outcome);
        fixture.run([&] { EXPECT_EQ(session.ids, c.events); });
    }
}

TEST_F(InstallerStartTest, ASetupTheLauncherCannotStartIsLoggedAndReported)
{
    launcher->refuse = true;
    start();
    answer(hx::NoError, {entryPoint(setups.script("rh_setup"), "15.1.0.0")});
    EXPECT_EQ(awaitOutcome(), Words{"result 100505"});
    fixture.run([&] { EXPECT_EQ(session.ids, std::vector<application::dm::LogID>{39}); });
}
