#include "io/unix/OwnEnvironment.h"
#include "threading/unix/ProcessOptions_unix.h"
#include "threading/unix/ProcessTools_unix.h"
#include "threading/unix/Process_unix.h"

#include "delegate/QueuedCalls.h"
#include "support/ConsoleLog.h"
#include "support/TempFolder.h"
#include "threading/Posting.h"
#include "threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace hx;
using namespace hx::threading;

namespace {

ProcessOptions optionsFor(const std::string& program, const std::string& arguments,
                          const std::string& workingDir = "")
{
    return ProcessOptions(program, arguments, 1, CurrentSessionId, "WinSta0\\Default", workingDir, "", "", "", 1, 0,
                          0, 0);
}

ProcessOptions wordsFor(const std::vector<std::string>& words)
{
    ProcessOptions options;
    options.setArgumentVector(words);
    return options;
}

// A child that runs until it is ended; the destructor ends and collects it.
struct SleepingChild {
    SleepingChild() { EXPECT_EQ(NoError, process.executeProcess(wordsFor({"sleep", "30"}))); }
    ~SleepingChild()
    {
        process.terminate();
        process.waitForEnd(false);
    }
    Process process;
};

std::string currentUserName()
{
    return getpwuid(getuid())->pw_name;
}

// How often the children's environment with the addition names its variable: once, in place of
// an inherited entry, as a reader that takes a name's first entry (the C library's getenv) would
// take an inherited one beside it.
long timesNamedWith(const std::string& addition)
{
    const std::string name = addition.substr(0, addition.find('=') + 1);
    const std::vector<std::string> entries = io::environmentForChildren({addition});
    return std::count_if(entries.begin(), entries.end(),
                         [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
}

} // namespace

TEST(ProcessOptionsTest, CommandLineSplitsAtBlanksAndKeepsQuotedTextAsOneWord)
{
    const std::vector<std::string> expected{"a", "b c", "d e", "", "f"};
    EXPECT_EQ(expected, splitCommandLine("a  'b c' \"d e\" '' f "));
    EXPECT_TRUE(splitCommandLine("   ").empty());
}

TEST(ProcessOptionsTest, ConfigureWithoutProgramKeepsTheTextAndRunsItsFirstWord)
{
    const auto options = optionsFor("", "/bin/echo one two");
    EXPECT_EQ("/bin/echo one two", options.mCommandLine);
    EXPECT_EQ("/bin/echo", options.programToRun());
    EXPECT_EQ((std::vector<std::string>{"/bin/echo", "one", "two"}), options.argumentVector());
}

TEST(ProcessOptionsTest, ConfigureWithProgramPutsItsFileNameFirstAndRunsThePlainPath)
{
    const auto options = optionsFor("\"/opt/my tools/run me\"", "-x 'a b'");
    EXPECT_EQ("/opt/my tools/run me", options.mExecutable);
    EXPECT_EQ("run me -x 'a b'", options.mCommandLine);
    EXPECT_EQ("/opt/my tools/run me", options.programToRun());
    EXPECT_EQ((std::vector<std::string>{"run me", "-x", "a b"}), options.argumentVector());
}

TEST(ProcessOptionsTest, AssignmentCarriesOnlyTheNewCommandLine)
{
    ProcessOptions target = optionsFor("/bin/old", "stale words");
    target = optionsFor("/bin/new", "fresh");
    EXPECT_EQ((std::vector<std::string>{"new", "fresh"}), target.argumentVector());
    target = wordsFor({"env", "x y"});
    EXPECT_EQ((std::vector<std::string>{"env", "x y"}), target.argumentVector());
}

TEST(ProcessOptionsTest, EqualsTreatsTheRecordAsPattern)
{
    struct Case {
        const char* name;
        void (*pattern)(ProcessOptions&);
        void (*other)(ProcessOptions&);
        ErrorID expected;
    };
    const Case cases[] = {
        {"nothing compared", [](ProcessOptions&) {}, [](ProcessOptions&) {}, hx_WrongParameter},
        {"only extra 2", [](ProcessOptions& p) { p.mExtra2 = 5; }, [](ProcessOptions& o) { o.mExtra2 = 5; }, NoError},
        {"extra 2 differs", [](ProcessOptions& p) { p.mExtra2 = 5; }, [](ProcessOptions&) {}, hx_DoesNotMatch},
        {"passwords differ",
         [](ProcessOptions& p) { p.mUser = "anna", p.mPassword = "one"; },
         [](ProcessOptions& o) { o.mUser = "anna", o.mPassword = "two"; }, sl_WrongProxyCredentials},
        {"users differ", [](ProcessOptions& p) { p.mUser = "anna"; }, [](ProcessOptions& o) { o.mUser = "ben"; },
         hx_DoesNotMatch},
        {"logon user alias", [](ProcessOptions& p) { p.mUser = cLOGON_USER; },
         [](ProcessOptions& o) { o.mUser = currentUserName(); }, NoError},
        {"same file name elsewhere", [](ProcessOptions& p) { p.mExecutable = "/a/tool"; },
         [](ProcessOptions& o) { o.mExecutable = "/b/tool"; }, NoError},
        {"other file name", [](ProcessOptions& p) { p.mExecutable = "/a/tool"; },
         [](ProcessOptions& o) { o.mExecutable = "/a/other"; }, hx_DoesNotMatch},
        {"elevations differ", [](ProcessOptions& p) { p.mElevationType = 2; },
         [](ProcessOptions& o) { o.mElevationType = 3; }, hx_DoesNotMatch},
        {"explicit sessions differ", [](ProcessOptions& p) { p.mConsoleSession = SessionId4; },
         [](ProcessOptions& o) { o.mConsoleSession = static_cast<LOGON_SESSION_ID>(5); }, sl_WrongID},
    };
    for (const auto& c : cases) {
        ProcessOptions pattern, other;
        c.pattern(pattern);
        c.other(other);
        EXPECT_EQ(c.expected, pattern.equals(other)) << c.name;
    }
}

TEST(CommandLineConstructorTest, BuildsAFreshNullTerminatedArrayAndPrintsWordsWithBlanks)
{
    CommandLineConstructor line("first");
    line.mArguments.push_back("with blank");
    char* const* argv = line.commandLine();
    EXPECT_STREQ("first", argv[0]);
    EXPECT_STREQ("with blank", argv[1]);
    EXPECT_EQ(nullptr, argv[2]);
    line.mArguments.push_back("third");
    EXPECT_STREQ("third", line.commandLine()[2]);
    std::ostringstream printed;
    printed << line;
    EXPECT_EQ("first with blank third", printed.str());
}

TEST(ProcessTest, StartsTheUnquotedProgramInItsWorkingFolderWithArgumentsUnsplit)
{
    test_support::TempFolder folder;
    Process process;
    ASSERT_EQ(NoError, process.executeProcess(optionsFor("/bin/sh", "-c 'printf %s \"$0\" > out; exit 3'", folder.path())));
    EXPECT_EQ(NoError, process.waitForEnd(false));
    EXPECT_EQ(3, process.getReturnValue());
    EXPECT_EQ("sh", test_support::readFile(folder / "out"));
}

TEST(ProcessTest, EnvironmentAdditionsReachThatChildAloneAndReplaceTheirNames)
{
    test_support::TempFolder folder;
    test_support::EnvGuard guard("MELKO_TEST_SHARED");
    // A variable of the case's own shows what the child inherits; the runner may have no HOME.
    test_support::EnvGuard inherited("MELKO_TEST_INHERITED");
    setenv("MELKO_TEST_SHARED", "parent", 1);
    setenv("MELKO_TEST_INHERITED", "kept", 1);
    ProcessOptions options = optionsFor(
        "/bin/sh", "-c 'printf %s \"$MELKO_TEST_SHARED/$MELKO_TEST_SECRET/$MELKO_TEST_INHERITED\" > out'", folder.path());
    options.setEnvironmentAdditions({"MELKO_TEST_SHARED=child", "MELKO_TEST_SECRET=s e=cret"});
    Process process;
    ASSERT_EQ(NoError, process.executeProcess(options));
    EXPECT_EQ(NoError, process.waitForEnd(false));
    EXPECT_EQ("child/s e=cret/kept", test_support::readFile(folder / "out"));
    EXPECT_STREQ("parent", getenv("MELKO_TEST_SHARED"));
    EXPECT_EQ(nullptr, getenv("MELKO_TEST_SECRET"));
    EXPECT_EQ(timesNamedWith("MELKO_TEST_SHARED=child"), 1);
}

// A value this process set for itself alone (the Qt platform of a process without a window)
// leaves its children with the inherited one, or none; an addition still names the child's own.
TEST(ProcessTest, AValueSetForThisProcessOnlyGivesItsChildrenTheInheritedOneBack)
{
    test_support::TempFolder folder;
    test_support::EnvGuard inherited("MELKO_TEST_OWN_INHERITED");
    test_support::EnvGuard absent("MELKO_TEST_OWN_ABSENT");
    test_support::EnvGuard added("MELKO_TEST_OWN_ADDED");
    setenv("MELKO_TEST_OWN_INHERITED", "theirs", 1);
    unsetenv("MELKO_TEST_OWN_ABSENT");
    setenv("MELKO_TEST_OWN_ADDED", "theirs too", 1);
    for (const char* name : {"MELKO_TEST_OWN_INHERITED", "MELKO_TEST_OWN_ABSENT", "MELKO_TEST_OWN_ADDED"})
        io::setForThisProcessOnly(name, "mine");
    io::setForThisProcessOnly("MELKO_TEST_OWN_INHERITED", "mine again"); // the first call's inherited value stays
    EXPECT_STREQ("mine again", getenv("MELKO_TEST_OWN_INHERITED"));
    ProcessOptions options = optionsFor("/bin/sh",
                                        "-c 'printf %s \"$MELKO_TEST_OWN_INHERITED/${MELKO_TEST_OWN_ABSENT-unset}/"
                                        "$MELKO_TEST_OWN_ADDED\" > out'",
                                        folder.path());
    options.setEnvironmentAdditions({"MELKO_TEST_OWN_ADDED=child"});
    Process process;
    ASSERT_EQ(NoError, process.executeProcess(options));
    EXPECT_EQ(NoError, process.waitForEnd(false));
    EXPECT_EQ("theirs/unset/child", test_support::readFile(folder / "out"));
    EXPECT_EQ(timesNamedWith("MELKO_TEST_OWN_ADDED=child"), 1);
}

// A child of its own session leads it, apart from this process's terminal and group, and still
// starts with no signal blocked, though the starting thread blocks some; one of this process's
// session shares it.
TEST(ProcessTest, AChildOfItsOwnSessionLeadsItAndStartsWithNoSignalBlocked)
{
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigset_t previous;
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &terminate, &previous));
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own session" : "this process's session");
        test_support::TempFolder folder;
        const int out = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        // grep keeps the mask it starts with, where a shell may clear it.
        ProcessOptions options = wordsFor({"grep", "-h", "-e", "^NSsid:", "-e", "^SigBlk:", "/proc/self/status"});
        options.setHandles(-1, out, -1);
        options.setOwnSession(own);
        Process process;
        ASSERT_EQ(NoError, process.executeProcess(options));
        ::close(out);
        EXPECT_EQ(NoError, process.waitForEnd(false));
        const pid_t session = own ? static_cast<pid_t>(process.getProcessId()) : ::getsid(0);
        EXPECT_EQ("NSsid:\t" + std::to_string(session) + "\nSigBlk:\t0000000000000000\n",
                  test_support::readFile(folder / "out"));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// nohup starts its program with SIGHUP ignored, a shell without job control a background job with
// SIGINT and SIGQUIT ignored: a child in this process's group meets the terminal's end, Ctrl-C
// and Ctrl-\ too, so it keeps them ignored. What this process ignores for itself (the write
// failures) or must not hand on (SIGCHLD, SIGTERM) starts at its default.
TEST(ProcessTest, AChildKeepsTheTerminalSignalsThisProcessWasStartedWithIgnored)
{
    test_support::TempFolder folder;
    const int out = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ProcessOptions options = wordsFor({"grep", "-h", "^SigIgn:", "/proc/self/status"});
    options.setHandles(-1, out, -1);
    const int ignored[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};
    struct sigaction before[std::size(ignored)] {};
    for (size_t i = 0; i < std::size(ignored); ++i) {
        ::sigaction(ignored[i], nullptr, &before[i]);
        ::signal(ignored[i], SIG_IGN);
    }
    Process process;
    const ErrorID started = process.executeProcess(options);
    for (size_t i = 0; i < std::size(ignored); ++i)
        ::sigaction(ignored[i], &before[i], nullptr);
    ::close(out);
    ASSERT_EQ(NoError, started);
    EXPECT_EQ(NoError, process.waitForEnd(false));
    const std::string line = test_support::readFile(folder / "out");
    ASSERT_EQ(0u, line.rfind("SigIgn:\t", 0)) << line;
    const unsigned long long childIgnores = std::stoull(line.substr(8), nullptr, 16);
    for (const int signal : ignored)
        EXPECT_EQ(((childIgnores >> (signal - 1)) & 1) != 0, signal == SIGHUP || signal == SIGINT || signal == SIGQUIT)
            << ::strsignal(signal);
}

TEST(ProcessTest, AProgramThatCannotBeRunIsReportedAtTheStart)
{
    Process process;
    EXPECT_EQ(hx_CouldNotExecuteProcess, process.executeProcess(wordsFor({"/nonexistent/program"})));
    EXPECT_EQ(hx_CouldNotExecuteProcess, process.executeProcess(ProcessOptions()));
    EXPECT_EQ(-1, process.getProcessId());
    EXPECT_EQ(hx_CouldNotStartService, runAs(process, wordsFor({"/nonexistent/program"})));
}

TEST(ProcessTest, RunningAsAServiceIsRefusedWithARecord)
{
    test_support::ConsoleLog log(1);
    Process process;
    const ErrorID answer = process.executeAsService("a", "b", "c", ProcessOptions());
    const std::string text = log.stop();
    EXPECT_EQ(hx_NotSupportedFeature, answer);
    EXPECT_NE(text.find("Not supported\n"), std::string::npos) << text;
}

TEST(ProcessTest, IsRunningTellsTheTruth)
{
    SleepingChild child;
    EXPECT_EQ(Process::kRunning, child.process.isRunning());
    EXPECT_EQ(Process::kRunning, Process(getpid()).isRunning());
    EXPECT_EQ(hx_ServiceAlreadyRunning, child.process.waitForEnd(true));

    EXPECT_EQ(0, child.process.terminate());
    EXPECT_EQ(NoError, child.process.waitForEnd(false));
    EXPECT_EQ(0, child.process.isRunning());
    EXPECT_EQ(0, Process(child.process.getProcessId()).isRunning());
}

// Known by its id alone while another thread collects it, a program that has ended never
// reads as running again: neither as a zombie nor while its parent is collecting it.
TEST(ProcessTest, AnEndedProgramCollectedElsewhereStaysEnded)
{
    for (int round = 0; round < 200; ++round) {
        Process started;
        ProcessOptions options;
        options.setArgumentVector({"/bin/true"});
        ASSERT_EQ(NoError, started.executeProcess(options));
        const long id = started.getProcessId();
        collectInBackground(id);
        Process byId(id);
        while (byId.isRunning() == Process::kRunning)
            ;
        for (int look = 0; look < 20; ++look)
            ASSERT_EQ(0, byId.isRunning()) << "round " << round << ", look " << look;
    }
}

// Programs collected in the background may run for the whole session: as many of them as the
// pool has workers still leave the pool free for its next call.
TEST(ProcessTest, ProgramsCollectedInTheBackgroundLeaveThePoolFree)
{
    std::vector<long> running;
    for (uint32_t i = 0; i < ThreadPool::kMaximumWorkers; ++i) {
        Process started;
        ASSERT_EQ(NoError, started.executeProcess(wordsFor({"sleep", "600"})));
        running.push_back(started.getProcessId());
        collectInBackground(running.back());
    }
    const auto ran = std::make_shared<std::promise<void>>();
    post2pool(delegate::makeFunctorBox([ran] { ran->set_value(); }));
    const bool poolFree = ran->get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    for (long id : running)
        ::kill(static_cast<pid_t>(id), SIGKILL);
    EXPECT_TRUE(poolFree);
}

TEST(ProcessTest, WithoutChildTerminateSendsNothingAndWaitingFindsNoChild)
{
    Process process;
    EXPECT_EQ(-1, process.terminate());
    EXPECT_EQ(0, process.isRunning());
    EXPECT_EQ(hx_ProcessDoesNotExists, process.waitForEnd(false));
    EXPECT_EQ(hx_ProcessDoesNotExists, Process(getpid()).waitForEnd(true));
    EXPECT_NE(nullptr, ProcessLCI::gGetSingletonFoo());
}

namespace {

enum class CollectedBy { IsRunning, WaitForEnd, AnotherWaiter };

// A process that forks a sleeper once a byte arrives through `go` and sends its id back through
// `told`: the sleeper is no child of the caller's. Its ended children are collected for it.
pid_t startSleeperMaker(int go, int told)
{
    const pid_t maker = ::fork();
    if (maker != 0)
        return maker;
    ::signal(SIGCHLD, SIG_IGN);
    char byte = 0;
    if (::read(go, &byte, 1) == 1) {
        const pid_t sleeper = ::fork();
        if (sleeper == 0) {
            ::pause();
            ::_exit(0);
        }
        if (::write(told, &sleeper, sizeof sleeper) != sizeof sleeper)
            ::_exit(1);
    }
    ::pause();
    ::_exit(0);
}

// In a pid namespace of its own, whose next id this process sets, the id of the handle's ended
// child goes at once to a sleeper of another process; the exit code is 0 when terminate()
// answered -1 and the sleeper still runs.
int terminateAfterTheIdWasTakenAgain(CollectedBy collector)
{
    int go[2];
    int told[2];
    if (::pipe(go) != 0 || ::pipe(told) != 0)
        return 10;
    const pid_t maker = startSleeperMaker(go[0], told[1]);
    Process process;
    if (process.executeProcess(wordsFor({"true"})) != NoError)
        return 10;
    const pid_t ended = static_cast<pid_t>(process.getProcessId());
    if (collector == CollectedBy::IsRunning) {
        while (process.isRunning() == Process::kRunning)
            ::usleep(1000);
    } else if (collector == CollectedBy::WaitForEnd) {
        process.waitForEnd(false);
    } else {
        ::waitpid(ended, nullptr, 0);
    }
    std::ofstream("/proc/sys/kernel/ns_last_pid") << ended - 1;
    pid_t sleeper = -1;
    if (::write(go[1], "g", 1) != 1 || ::read(told[0], &sleeper, sizeof sleeper) != sizeof sleeper)
        return 10;
    if (sleeper != ended)
        return 11;
    const int answer = process.terminate();
    ::usleep(100 * 1000);
    const bool sleeperRuns = ::kill(sleeper, 0) == 0;
    ::kill(sleeper, SIGKILL);
    ::kill(maker, SIGKILL);
    return answer == -1 && sleeperRuns ? 0 : 12;
}

} // namespace

// Once the child has been collected, by the handle or by anyone else, its id may be another
// process's: the handle no longer has a process to end.
TEST(ProcessTest, TerminateSendsNothingOnceTheChildWasCollected)
{
    for (const CollectedBy collector : {CollectedBy::IsRunning, CollectedBy::WaitForEnd, CollectedBy::AnotherWaiter}) {
        const pid_t helper = ::fork();
        ASSERT_GE(helper, 0);
        if (helper == 0) {
            if (::unshare(CLONE_NEWPID) != 0)
                ::_exit(77);
            const pid_t first = ::fork();
            if (first == 0)
                ::_exit(terminateAfterTheIdWasTakenAgain(collector));
            int status = 0;
            ::waitpid(first, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 13);
        }
        int status = 0;
        ASSERT_EQ(helper, ::waitpid(helper, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no pid namespace may be made here";
        EXPECT_EQ(0, WEXITSTATUS(status)) << "collected by way " << int(collector);
    }
}

TEST(ProcessToolsTest, ExecuteProcessReportsTheChildsSuccess)
{
    EXPECT_TRUE(ExecuteProcess("true", true, {"true"}));
    EXPECT_FALSE(ExecuteProcess("false", true, {"false"}));
    EXPECT_TRUE(ExecuteProcess("/bin/sh", true, {"sh", "-c", "test \"$1\" = 'a b'", "sh", "a b"}));
    EXPECT_FALSE(ExecuteProcess("/nonexistent/program", true, {}));
    EXPECT_TRUE(ExecuteProcess("true", false, {}));
}

TEST(ProcessToolsTest, AwaitStopReportsAProcessStillRunningAtTheDeadline)
{
    SleepingChild child;
    std::vector<ErrorID> reported;
    const boost::function<void(ErrorID)> record = [&](ErrorID e) { reported.push_back(e); };
    awaitStop(NoError, child.process.getProcessId(), 60, record);
    awaitStop(sl_TimeOut, child.process.getProcessId(), 0, record);
    EXPECT_EQ((std::vector<ErrorID>{hx_CouldNotExecuteProcess, sl_TimeOut}), reported);
}

TEST(ProcessToolsTest, AwaitStopReturnsOnceTheProcessHasEnded)
{
    long ended = -1;
    {
        SleepingChild child;
        ended = child.process.getProcessId();
    }
    awaitStop(NoError, ended, -1, {});
    std::promise<ErrorID> result;
    awaitPsStop(NoError, ended, -1, [&](ErrorID e) { result.set_value(e); });
    EXPECT_EQ(NoError, result.get_future().get());
}
