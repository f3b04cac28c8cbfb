// The interim execute service with stub setups (shell scripts that write their argument
// vector): words reach the program exactly as given, never through a shell; the start callback
// comes exactly once, on a pool thread, for a start, a failed start, the end of a detached or
// an administrator start or its wait running out; the exit code of a started program once it
// has ended.
#include "doubles/StubSetups.h"
#include "io/Path.h"
#include "service/private/ExecuteServiceImpl.h"
#include "support/ChildDescriptors.h"
#include "support/ConsoleLog.h"
#include "support/SpawnArguments.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <functional>
#include <future>
#include <memory>
#include <regex>

using ::service::ExecuteService;
using ::service::ExecuteServiceImpl;
using Words = std::vector<std::string>;

namespace {

struct Report {
    hx::ErrorID error;
    long processId;
    bool onCallingThread;
};

// Collects the reports of one start; waits, bounded, for the first.
class Reports {
public:
    ExecuteService::Started callback()
    {
        const pthread_t caller = pthread_self();
        return [this, caller](hx::ErrorID error, long processId) {
            bool first = false;
            {
                std::lock_guard<std::mutex> hold(mLock);
                mReports.push_back({error, processId, pthread_equal(caller, pthread_self()) != 0});
                first = mReports.size() == 1;
            }
            // Last, with the lock let go: a waiter woken here may end this object at once.
            if (first)
                mFirst.set_value();
        };
    }
    bool waitFirst(int seconds = 10)
    {
        return mFirstFuture.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    }
    std::vector<Report> all()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mReports;
    }

private:
    std::mutex mLock;
    std::vector<Report> mReports;
    std::promise<void> mFirst;
    std::future<void> mFirstFuture = mFirst.get_future();
};

class ExecuteServiceTest : public testing::Test {
protected:
    ExecuteServiceTest() { hx::threading::setPrivilegedLauncher(launcher); }
    ~ExecuteServiceTest() override { hx::threading::setPrivilegedLauncher(std::make_shared<hx::threading::PkexecLauncher>()); }

    // A stub script in a folder of that name below the stubs' folder.
    std::string stubBelow(const std::string& folder, const std::string& name)
    {
        const std::string made = setups.script(name);
        const std::string below = ExecuteService::folderOf(made) + folder;
        std::filesystem::create_directories(below);
        std::filesystem::copy_file(made, below + name);
        return below + name;
    }

    test_support::StubSetups setups;
    std::shared_ptr<test_support::PlainLauncher> launcher = std::make_shared<test_support::PlainLauncher>();
    SmartPtr<ExecuteServiceImpl> execute{new ExecuteServiceImpl};
};

// Set for the run of the ExecuteServiceInItsOwnPidSpace tests by ExecuteServiceReusedIds.
constexpr const char* cOwnPidSpace = "MELKO_TEST_OWN_PID_SPACE";

// The tests that hand the id of an ended program to another process: they run as the first
// process of a pid namespace of their own (with its own /proc), so they may set the next id
// without touching any other process of the machine.
class ExecuteServiceInItsOwnPidSpace : public ExecuteServiceTest {
protected:
    void SetUp() override
    {
        if (!std::getenv(cOwnPidSpace))
            GTEST_SKIP() << "run by ExecuteServiceReusedIds in a pid namespace of its own";
    }

    // Until the service has collected the program and knows its exit code (up to 10 s).
    bool awaitExitCode(long processId, int* code)
    {
        for (int i = 0; i < 1000; ++i) {
            if (execute->exitCodeOf(processId, code))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// A child of this process, waiting to be killed, that gets the given id, now free.
pid_t takeTheFreedId(long processId)
{
    std::ofstream("/proc/sys/kernel/ns_last_pid") << processId - 1;
    const pid_t taker = ::fork();
    if (taker == 0) {
        ::pause();
        ::_exit(0);
    }
    return taker;
}

// Runs this program's ExecuteServiceInItsOwnPidSpace tests in a pid namespace of their own: the
// exit status of that run, 77 when no such namespace may be made here.
int runTestsInAPidSpaceOfTheirOwn()
{
    std::vector<std::string> environment = test_support::environmentWith({{cOwnPidSpace, "1"}});
    const std::vector<char*> envp = test_support::pointers(environment);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=ExecuteServiceInItsOwnPidSpace.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    const pid_t helper = ::fork();
    if (helper == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            ::_exit(77);
        const pid_t first = ::fork();
        if (first == 0) {
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(77);
            ::execve(self.c_str(), argv, envp.data());
            ::_exit(78);
        }
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 79);
    }
    int status = 0;
    if (helper < 0 || ::waitpid(helper, &status, 0) != helper || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(ExecuteServiceReusedIds, AnEndedProgramsIdTakenByAnotherProcessIsNotMistakenForTheProgram)
{
    const int status = runTestsInAPidSpaceOfTheirOwn();
    if (status == 77)
        GTEST_SKIP() << "no pid namespace may be made here";
    EXPECT_EQ(0, status) << "see the output of ExecuteServiceInItsOwnPidSpace above";
}

// Once the service has collected the program, the process that took its id is not its to end.
TEST_F(ExecuteServiceInItsOwnPidSpace, AnEndedProgramsIdIsNotEndedOnceAnotherProcessHoldsIt)
{
    Reports reports;
    execute->run(setups.script("quick"), {}, 1, reports.callback());
    ASSERT_TRUE(reports.waitFirst());
    const long ended = reports.all()[0].processId;
    int code = -1;
    ASSERT_TRUE(awaitExitCode(ended, &code));
    const pid_t taker = takeTheFreedId(ended);
    ASSERT_EQ(ended, taker);

    test_support::Worker worker{"caller"};
    std::vector<hx::ErrorID> answers;
    worker.run([&] {
        execute->terminateProcess(
            ended, [&] { answers.push_back(hx::NoError); }, [&](hx::ErrorID code) { answers.push_back(code); });
    });
    worker.run([] {}); // the answer is posted to the caller
    ::usleep(100 * 1000);
    const bool takerRuns = ::waitpid(taker, nullptr, WNOHANG) == 0;
    ::kill(taker, SIGKILL);
    ::waitpid(taker, nullptr, 0);
    EXPECT_EQ(answers, std::vector<hx::ErrorID>{static_cast<hx::ErrorID>(0xFFFFFFFFu)});
    EXPECT_TRUE(takerRuns);
}

// A program started with a wait is answered as ended at its end, also when another process
// holds its id by the time the wait looks.
TEST_F(ExecuteServiceInItsOwnPidSpace, AProgramStartedWithAWaitIsAnsweredAtItsEndOnceAnotherProcessHoldsItsId)
{
    for (const unsigned int waitMs : {20000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(waitMs);
        const std::string program = setups.heldScript("held-" + std::to_string(waitMs), 0);
        Reports reports;
        execute->runAs(program, "/", "", ::service::SystemAccount(), hx::threading::CurrentSessionId, 1, 1,
                       reports.callback(), waitMs);
        const long started = test_support::StubSetups::processIdOf(program);
        ASSERT_GT(started, 0);
        test_support::StubSetups::release(program);
        int code = -1;
        ASSERT_TRUE(awaitExitCode(started, &code));
        const pid_t taker = takeTheFreedId(started);
        const bool answered = reports.waitFirst(5);
        ::kill(taker, SIGKILL);
        ::waitpid(taker, nullptr, 0);
        if (!answered)
            reports.waitFirst(30); // a late answer must not reach a report that is gone
        ASSERT_EQ(started, taker);
        ASSERT_TRUE(answered) << "no answer well within the wait";
        const auto all = reports.all();
        EXPECT_EQ(all.at(0).error, hx::NoError);
        EXPECT_EQ(all.at(0).processId, started);
    }
}

TEST(ExecuteServiceWords, SplitsParameterTextsAtBlanksOnly)
{
    EXPECT_EQ(ExecuteService::wordsOf(""), Words{});
    EXPECT_EQ(ExecuteService::wordsOf("  "), Words{});
    EXPECT_EQ(ExecuteService::wordsOf(" -a  \"b c\"\t/S "), (Words{"-a", "\"b", "c\"", "/S"}));
}

TEST_F(ExecuteServiceTest, RunPassesEveryWordUntouchedAndReportsTheStartOnce)
{
    const std::string program = setups.script("setup");
    const Words words{"plain", "two words", "$(touch pwned)", "*", "; rm -rf x", "'quoted'", ""};
    Reports reports;
    execute->run(program, words, 1, reports.callback());
    ASSERT_TRUE(reports.waitFirst());
    Words received;
    ASSERT_TRUE(test_support::StubSetups::argumentsOf(program, &received));
    EXPECT_EQ(received, words);
    const auto all = reports.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].error, hx::NoError);
    EXPECT_GT(all[0].processId, 0);
    EXPECT_FALSE(all[0].onCallingThread);
}

// The program comes from the caller, an update's entry for instance: a start that fails names it
// escaped, so that a line end or a terminal control in its path starts no log line of its own.
TEST_F(ExecuteServiceTest, AFailedStartNamesTheProgramEscaped)
{
    test_support::ConsoleLog log(hx::LogError);
    Reports reports;
    execute->run("/nowhere/setup\nLogError:1: forged\x1b[2J", {}, 1, reports.callback());
    ASSERT_TRUE(reports.waitFirst());
    EXPECT_NE(reports.all().at(0).error, hx::NoError);
    const std::string text = log.stop();
    EXPECT_NE(text.find("could not start /nowhere/setup\\nLogError:1: forged\\x1b[2J"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

// Rows with a pkexec text start through the real pkexec launcher, given a stub pkexec of that
// text in its place: the real one exits 126 when the prompt is dismissed and 127 when the
// person may not, and otherwise ends with the program's exit code.
TEST_F(ExecuteServiceTest, AdminStartsReportTheEndOfTheProgramOrTheWaitRunningOut)
{
    struct Case {
        const char* what;
        int sleepSeconds;
        unsigned int waitMs;
        bool refused;
        const char* pkexec;
        hx::ErrorID expected;
        int exitCode;
    };
    const Case cases[] = {
        {"ends within the wait", 0, 600000, false, nullptr, hx::NoError, 0},
        {"still runs after the wait", 30, 200, false, nullptr, hx::sl_TimeOut, 0},
        {"the launcher refuses", 0, 600000, true, nullptr, hx::hx_CouldNotExecuteProcess, 0},
        {"the prompt is dismissed", 0, 600000, false, "exit 126", hx::hx_CouldNotExecuteProcess, 0},
        {"the person may not", 0, 600000, false, "exit 127", hx::hx_CouldNotExecuteProcess, 0},
        {"the program runs and fails", 0, 600000, false, "\"$@\"\nexit 3", hx::NoError, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher->refuse = c.refused;
        test_support::TempFolder bin;
        if (c.pkexec) {
            test_support::writeFile(bin / "pkexec", std::string("#!/bin/sh\n") + c.pkexec + "\n");
            ::chmod((bin / "pkexec").c_str(), 0700);
            hx::threading::setPrivilegedLauncher(std::make_shared<hx::threading::PkexecLauncher>(bin / "pkexec"));
        }
        const std::string program = setups.script(std::string("admin_") + c.what, c.sleepSeconds);
        Reports reports;
        execute->runAsAdmin(program, {"/S", "--SessionId", "42"}, ::service::SystemAccount(),
                            hx::threading::CurrentSessionId, 1, reports.callback(), c.waitMs);
        ASSERT_TRUE(reports.waitFirst());
        hx::threading::setPrivilegedLauncher(launcher);
        const auto all = reports.all();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].error, c.expected);
        if (c.expected == hx::hx_CouldNotExecuteProcess) {
            EXPECT_EQ(all[0].processId, -1);
            continue;
        }
        ASSERT_GT(all[0].processId, 0);
        Words received;
        ASSERT_TRUE(test_support::StubSetups::argumentsOf(program, &received));
        EXPECT_EQ(received, (Words{"/S", "--SessionId", "42"}));
        int code = -2; // untouched while the program runs
        EXPECT_EQ(execute->exitCodeOf(all[0].processId, &code), c.expected == hx::NoError);
        EXPECT_EQ(code, c.expected == hx::NoError ? c.exitCode : -2);
        if (c.sleepSeconds > 0)
            ::kill(static_cast<pid_t>(all[0].processId), SIGKILL);
    }
}

// A "pkexec" early on PATH (in a folder a package or version manager writes into) could draw its
// own password prompt: the administrator is asked only through the system's pkexec.
TEST_F(ExecuteServiceTest, APkexecOnThePathIsNeverAskedForTheAdministrator)
{
    test_support::TempFolder bin;
    test_support::writeFile(bin / "pkexec", "#!/bin/sh\ntouch '" + (bin / "planted ran") + "'\n\"$@\"\n");
    ::chmod((bin / "pkexec").c_str(), 0700);
    const test_support::EnvGuard path("PATH");
    ::setenv("PATH", (bin.path() + ":" + ::getenv("PATH")).c_str(), 1);
    hx::threading::setPrivilegedLauncher(std::make_shared<hx::threading::PkexecLauncher>());
    const std::string program = setups.script("admin_planted");
    Reports reports;
    execute->runAsAdmin(program, {"/S"}, ::service::SystemAccount(), hx::threading::CurrentSessionId, 1,
                        reports.callback(), 600000);
    ASSERT_TRUE(reports.waitFirst());
    hx::threading::setPrivilegedLauncher(launcher);
    EXPECT_FALSE(test_support::existsNoFollow(bin / "planted ran")) << "the pkexec on PATH was started";
    if (!test_support::existsNoFollow(hx::threading::PkexecLauncher::cSystemPkexec)) {
        EXPECT_EQ(reports.all().at(0).error, hx::hx_CouldNotExecuteProcess) << "no pkexec is installed";
    }
}

TEST_F(ExecuteServiceTest, RunAsReportsTheEndOrTheWaitRunningOutWithTheProcessId)
{
    struct Case {
        const char* what;
        int sleepSeconds;
        unsigned int waitMs;
        hx::ErrorID expected;
    };
    const Case cases[] = {
        {"no limit", 0, 4294967295u, hx::NoError},
        {"still runs after the wait", 30, 200, hx::sl_TimeOut},
        {"a wait of 0 after a quick program", 0, 0, hx::sl_TimeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = setups.script(std::string("run_as_") + std::to_string(c.waitMs), c.sleepSeconds);
        Reports reports;
        execute->runAs(program, "/", "-a 'two words' \"$HOME\"", ::service::SystemAccount(), hx::threading::CurrentSessionId,
                       1, 1, reports.callback(), c.waitMs);
        ASSERT_TRUE(reports.waitFirst());
        const auto all = reports.all();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].error, c.expected);
        ASSERT_GT(all[0].processId, 0);
        EXPECT_FALSE(all[0].onCallingThread);
        // Read before the kill: a loaded machine may not have run the script's first line yet.
        Words received;
        ASSERT_TRUE(test_support::StubSetups::argumentsOf(program, &received));
        EXPECT_EQ(received, (Words{"-a", "two words", "$HOME"}));
        if (c.sleepSeconds > 0)
            ::kill(static_cast<pid_t>(all[0].processId), SIGKILL);
    }
    Reports missing;
    execute->runAs("/nonexistent/program", "", "", ::service::SystemAccount(), hx::threading::CurrentSessionId, 1, 1,
                   missing.callback(), 4294967295u);
    ASSERT_TRUE(missing.waitFirst());
    EXPECT_NE(missing.all().at(0).error, hx::NoError);
    EXPECT_EQ(missing.all().at(0).processId, -1);
}

// A reader of the profile log finds every start in another account or as administrator there,
// as for the requests that lift rights, each line with the head that tells its site, process
// and thread. The account comes from the supporter's request: its name is written escaped.
TEST_F(ExecuteServiceTest, StartsInAnotherAccountOrAsAdministratorWriteTheirProfileLinesWithTheirHeads)
{
    const std::string head = R"(libs/application/src/service/private/ExecuteServiceImpl\(\d+\): P-T: \$[0-9a-f]+-\$\S+ : )";
    struct Case {
        const char* what;
        std::function<void(const ExecuteService::Started&)> start;
        std::vector<std::string> lines; // patterns of whole lines after their heads; codes by name
    };
    const std::string program = setups.script("logged_start");
    const Case cases[] = {
        {"runAs",
         [&](const ExecuteService::Started& started) {
             execute->runAs(program, "/", "", ::service::SystemAccount(), hx::threading::CurrentSessionId, 1, 1,
                            started, 4294967295u);
         },
         {R"(\[obtainRootRights\] runAs)", R"(\[obtainRootRights\], user: LOGON_USER runAsAsync result: NoError)",
          R"(\[obtainRootRights\] runAsAsync, result: NoError, procID: [1-9]\d*)"}},
        {"runAs in an account the supporter named",
         [&](const ExecuteService::Started& started) {
             execute->runAs(program, "/", "", ::service::SystemAccount{"peer\nLogError:1: forged\x1b[2J", "", ""},
                            hx::threading::CurrentSessionId, 1, 1, started, 4294967295u);
         },
         {R"(\[obtainRootRights\], user: peer\\nLogError:1: forged\\x1b\[2J runAsAsync result: \w+)"}},
        {"runAs without a wait",
         [&](const ExecuteService::Started& started) {
             execute->runAs(program, "/", "", ::service::SystemAccount(), hx::threading::CurrentSessionId, 1, 1,
                            started, 0);
         },
         {R"(\[obtainRootRights\] runAsAsync, result: sl_TimeOut, procID: [1-9]\d*)"}},
        {"a runAs that cannot start",
         [&](const ExecuteService::Started& started) {
             execute->runAs("/nonexistent/program", "", "", ::service::SystemAccount(),
                            hx::threading::CurrentSessionId, 1, 1, started, 4294967295u);
         },
         {R"(\[obtainRootRights\], user: LOGON_USER runAsAsync result: (?!NoError)\S+)"}},
        {"runAsAdmin",
         [&](const ExecuteService::Started& started) {
             execute->runAsAdmin(program, {}, ::service::SystemAccount(), hx::threading::CurrentSessionId, 1, started,
                                 600000);
         },
         {R"(\[obtainRootRights\] runAsAdmin)", R"(\[obtainRootRights\] runAsyncAsAdmin result:NoError)"}},
        {"a refused runAsAdmin",
         [&](const ExecuteService::Started& started) {
             launcher->refuse = true;
             execute->runAsAdmin(program, {}, ::service::SystemAccount(), hx::threading::CurrentSessionId, 1, started,
                                 600000);
         },
         {R"(\[obtainRootRights\] runAsAdmin)",
          R"(\[obtainRootRights\] runAsyncAsAdmin result:hx_CouldNotExecuteProcess)"}},
        {"obtainRootRightsForCurrentSession",
         [&](const ExecuteService::Started& started) {
             execute->obtainRootRightsForCurrentSession(::service::SystemAccount(), 1000, started);
         },
         {R"(\[obtainRootRights\] executablePath: '.+' and commandLine: '--StartMode AsLiftRightsForClient')"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher->refuse = false;
        test_support::ConsoleLog log(hx::LogProfile);
        Reports reports;
        c.start(reports.callback());
        ASSERT_TRUE(reports.waitFirst());
        const std::string text = log.stop();
        for (const std::string& line : c.lines)
            EXPECT_TRUE(std::regex_search(text, std::regex(head + line + "\n"))) << line << "\n" << text;
    }
}

TEST_F(ExecuteServiceTest, RunAsAdminIfPossibleFollowsTheProcesssAnswer)
{
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        launcher->refuse = true; // an administrator start fails, a plain one works
        SmartPtr<ExecuteServiceImpl> service(new ExecuteServiceImpl([admin] { return admin; }));
        Reports reports;
        const std::string script = setups.script(admin ? "possible_admin" : "possible_plain");
        service->runAsAdminIfPossible(script, {"/S"}, reports.callback());
        ASSERT_TRUE(reports.waitFirst());
        EXPECT_EQ(reports.all().at(0).error, admin ? hx::hx_CouldNotExecuteProcess : hx::NoError);
        if (admin)
            continue;
        // The plain start's script writes beside itself until it ends, into the folder that goes
        // with the test.
        Words words;
        ASSERT_TRUE(test_support::StubSetups::argumentsOf(script, &words));
        EXPECT_EQ(words, Words{"/S"});
    }
}

TEST(ExecuteServiceRootRights, EveryRequestIsAnsweredNotImplementedAtOnceWithoutAPrompt)
{
    // A remote caller's request would otherwise put an administrator prompt on the screen and,
    // once granted, run this program a second time as root.
    auto launcher = std::make_shared<test_support::PlainLauncher>();
    hx::threading::setPrivilegedLauncher(launcher);
    SmartPtr<ExecuteServiceImpl> execute(new ExecuteServiceImpl());
    for (const char* user : {"", "LOGON_USER", "root"}) {
        SCOPED_TRACE(user);
        ::service::SystemAccount account;
        account.user = user;
        account.password = "secret";
        std::vector<std::pair<hx::ErrorID, long>> answers;
        execute->obtainRootRightsForCurrentSession(
            account, 1000, [&answers](hx::ErrorID error, long id) { answers.emplace_back(error, id); });
        EXPECT_EQ(answers, (std::vector<std::pair<hx::ErrorID, long>>{{hx::melko_NotImplemented, -1}}));
    }
    EXPECT_TRUE(launcher->commands.empty());
    hx::threading::setPrivilegedLauncher(std::make_shared<hx::threading::PkexecLauncher>());
}

TEST(ExecuteServiceFolders, VersionFolderAndWorkingFolders)
{
    const std::vector<std::pair<std::string, std::string>> versions = {
        {"/opt/melko/15.0.0.123/bin/setup", "15.0.0.123"}, {"/opt/15.0.0/setup", ""},
        {"/opt/15.0.0.1.2/setup", ""},                     {"/opt/15.0.a.1/setup", ""},
        {"/opt/1.2.3.4/x/5.6.7.8/setup", "5.6.7.8"},      {"/opt/.../setup", ""},
        {"/opt/melko/15.0.0.123", ""},
    };
    for (const auto& [path, version] : versions)
        EXPECT_EQ(ExecuteService::versionFolderOf(path), version) << path;
    EXPECT_EQ(ExecuteService::folderOf("/a/b/prog"), "/a/b/");
    EXPECT_EQ(ExecuteService::runAsFolder("/a/b/prog", ""), "/a/b");
    EXPECT_EQ(ExecuteService::runAsFolder("/a/b/prog", "/c/d/"), "/c/d");
    EXPECT_EQ(ExecuteService::runAsFolder("/a/b/prog", "/c/start"), "/c");
    EXPECT_EQ(ExecuteService::runAsFolder("/prog", ""), "/");
}

TEST_F(ExecuteServiceTest, RunPutsTheVersionFolderFirstAndTakesAQuotedPathAsItIs)
{
    const std::string program = stubBelow("it's 15.0.0.123/15.0.0.123/", "setup");
    Reports reports;
    execute->run(program, {"a;b"}, 1, reports.callback());
    ASSERT_TRUE(reports.waitFirst());
    Words received;
    ASSERT_TRUE(test_support::StubSetups::argumentsOf(program, &received));
    EXPECT_EQ(received, (Words{"15.0.0.123", "a;b"}));
}

TEST_F(ExecuteServiceTest, OnlyProcessesItStartedAreEnded)
{
    const std::string program = setups.script("long", 30);
    Reports reports;
    execute->run(program, {}, 1, reports.callback());
    ASSERT_TRUE(reports.waitFirst());
    const long own = reports.all()[0].processId;
    Words received;
    ASSERT_TRUE(test_support::StubSetups::argumentsOf(program, &received));

    test_support::Worker worker{"caller"};
    std::vector<hx::ErrorID> answers;
    const auto ask = [&](long processId) {
        worker.run([&] {
            execute->terminateProcess(
                processId, [&] { answers.push_back(hx::NoError); }, [&](hx::ErrorID code) { answers.push_back(code); });
        });
        worker.run([] {}); // the answer is posted to the caller
    };
    // A process of the test's own that the service did not start: a broken check ends it, not
    // the test's parent.
    const pid_t foreign = ::fork();
    ASSERT_GE(foreign, 0);
    if (foreign == 0)
        for (;;)
            ::pause();
    ask(-1);
    ask(foreign);
    ask(own);
    EXPECT_EQ(answers, (std::vector<hx::ErrorID>{static_cast<hx::ErrorID>(0xFFFFFFFFu), hx::hx_AccessDenied,
                                                  hx::NoError}));
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = ::kill(static_cast<pid_t>(own), 0) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended);
    // By now a signal sent to the foreign process would have ended it too.
    EXPECT_EQ(::waitpid(foreign, nullptr, WNOHANG), 0) << "the foreign process was ended";
    ::kill(foreign, SIGKILL);
    ::waitpid(foreign, nullptr, 0);
}

TEST_F(ExecuteServiceTest, TheExitCodeOfAProgramItStartedIsKnownOnlyOnceItHasEnded)
{
    struct Case {
        const char* name;
        int exitCode;
        bool killed;
        int expected;
    };
    const Case cases[] = {{"success", 0, false, 0}, {"failure", 3, false, 3}, {"killed", 0, true, 128 + SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = setups.heldScript(std::string("held-") + c.name, c.exitCode);
        Reports reports;
        execute->run(program, {}, 1, reports.callback());
        ASSERT_TRUE(reports.waitFirst());
        const long own = reports.all()[0].processId;
        ASSERT_EQ(test_support::StubSetups::processIdOf(program), own);
        int code = -2;
        EXPECT_FALSE(execute->exitCodeOf(own, &code)) << "still running";
        if (c.killed)
            ::kill(static_cast<pid_t>(own), SIGKILL);
        else
            test_support::StubSetups::release(program);
        bool known = false;
        for (int i = 0; i < 500 && !known; ++i) {
            known = execute->exitCodeOf(own, &code);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(known);
        EXPECT_EQ(code, c.expected);
    }
    int code = -2;
    EXPECT_FALSE(execute->exitCodeOf(::getppid(), &code)) << "not one of its own";
    EXPECT_EQ(code, -2);
}

TEST_F(ExecuteServiceTest, RestartStartsThisProgramFromAPathWithBlanksQuotesAndDollars)
{
    const std::string program = stubBelow("a b'\"$HOME`x`/", "client");
    const std::string kept = hx::io::Path::mProcessPathWithName;
    hx::io::Path::mProcessPathWithName = program;
    EXPECT_EQ(execute->restartMyself(), hx::NoError);
    hx::io::Path::mProcessPathWithName = kept;
    Words received;
    EXPECT_TRUE(test_support::StubSetups::argumentsOf(program, &received));
    EXPECT_EQ(received, Words{""}); // started with no argument
}

// A library's descriptor without close-on-exec does not reach a program started detached.
TEST(ExecuteServiceDetached, TheProgramHoldsOnlyItsStandardHandles)
{
    const int listener = test_support::inheritableListener();
    ASSERT_GT(listener, 2);
    const long started = ExecuteServiceImpl::startDetached("/bin/sleep", {"sleep", "30"});
    ASSERT_GT(started, 0);
    EXPECT_TRUE(test_support::becomes(started, "sleep"));
    EXPECT_TRUE(test_support::holdsOnlyStandardStreams(started));
    ::kill(static_cast<pid_t>(started), SIGKILL); // collected in the background
    ::close(listener);
}
