#include "io/unix/WriteFailureSignals.h"
#include "threading/unix/ManagedProcessBase.h"
#include "threading/unix/ProcessEndWatch.h"
#include "threading/unix/UnixTools.h"

#include "support/ChildDescriptors.h"
#include "support/DescriptorLimit.h"
#include "support/FilteredCalls.h"
#include "support/SpawnArguments.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <iterator>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hx;
using namespace hx::threading;

namespace {

class ManagedChild : public ManagedProcessBase {
public:
    ManagedChild(const std::string& program, const std::vector<std::string>& arguments, bool readStdErr = true,
                 bool writeStdIn = false, ErrorID callResult = NoError)
        : ManagedProcessBase(readStdErr, writeStdIn), mProgram(program), mArguments(arguments), mCallResult(callResult)
    {
    }

    std::string executablePath() override { return mProgram; }
    std::string watchrunExecutablePath() override { return MELKO_WATCHRUN_PATH; }
    long processId() { return mProcess.getProcessId(); }

protected:
    ErrorID constructCall(CommandLineConstructor& line) override
    {
        line.mArguments.insert(line.mArguments.end(), mArguments.begin(), mArguments.end());
        return mCallResult;
    }

private:
    std::string mProgram;
    std::vector<std::string> mArguments;
    ErrorID mCallResult;
};

bool collectedAlready(long processId)
{
    int status = 0;
    return ::waitpid(static_cast<pid_t>(processId), &status, WNOHANG) < 0 && errno == ECHILD;
}

// A bounded poll (of tries times 10 ms) for a file the child writes once it runs.
std::string awaitFileText(const std::string& path, int tries = 500)
{
    for (; tries > 0; --tries) {
        std::string text = test_support::existsNoFollow(path) ? test_support::readFile(path) : "";
        if (!text.empty() && text.back() == '\n')
            return text;
        ::poll(nullptr, 0, 10);
    }
    return {};
}

// The standard output of the shell command, whole.
std::string outputOf(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    ::pclose(pipe);
    return output;
}

// Whether the process still runs after up to 10 s: its end comes from others, at their pace.
bool runsAfterAWhile(long processId)
{
    Process process(processId);
    for (int tries = 0; tries < 1000 && process.isRunning() == Process::kRunning; ++tries)
        ::poll(nullptr, 0, 10);
    return process.isRunning() == Process::kRunning;
}

// The folder in which the owner of WatchrunTest.TheProgramEndsWhenItsOwnerIsKilled tells the
// ids of watchrun and of its program.
constexpr const char* cOwnerFolder = "MELKO_TEST_WATCHRUN_OWNER_FOLDER";
// The standard stream (a number, or empty for none) that owner closes before it starts.
constexpr const char* cOwnerClosesStream = "MELKO_TEST_WATCHRUN_OWNER_CLOSES";

// In a process whose files may not grow beyond 4 bytes.
bool truncatedFileIsRefused(std::string pattern, const std::string& content)
{
    const rlimit small{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::signal(SIGXFSZ, SIG_IGN);
    const ErrorID result = unix_tools::generateTemporaryWithGivenContent(pattern.data(), content.data(), content.size());
    return result == hx_CouldNotWriteFile && !test_support::existsNoFollow(pattern);
}

// While it lives, this process ignores the write-failure signals, as the client does from its
// start.
class WriteFailureSignalsIgnored {
public:
    WriteFailureSignalsIgnored()
    {
        for (size_t n = 0; n < std::size(io::kWriteFailureSignals); ++n)
            ::sigaction(io::kWriteFailureSignals[n], nullptr, &mPrevious[n]);
        io::ignoreWriteFailureSignals();
    }
    ~WriteFailureSignalsIgnored()
    {
        for (size_t n = 0; n < std::size(io::kWriteFailureSignals); ++n)
            ::sigaction(io::kWriteFailureSignals[n], &mPrevious[n], nullptr);
    }
    WriteFailureSignalsIgnored(const WriteFailureSignalsIgnored&) = delete;
    WriteFailureSignalsIgnored& operator=(const WriteFailureSignalsIgnored&) = delete;

private:
    struct sigaction mPrevious[std::size(io::kWriteFailureSignals)] {};
};

// Whether the "SigIgn:" line of a /proc status shows any of the write-failure signals.
bool ignoresAWriteFailureSignal(const std::string& statusLine)
{
    const auto colon = statusLine.find(':');
    if (colon == std::string::npos)
        return true;
    const unsigned long long ignored = std::stoull(statusLine.substr(colon + 1), nullptr, 16);
    for (int signal : io::kWriteFailureSignals)
        if (ignored & (1ULL << (signal - 1)))
            return true;
    return false;
}

} // namespace

// The client ignores SIGPIPE and SIGXFSZ; a program it starts, directly or run by watchrun
// (which ignores them as well), gets their defaults, as from a shell.
TEST(ChildSignalsTest, AStartedProgramHasTheDefaultsOfTheWriteFailureSignals)
{
    const WriteFailureSignalsIgnored asInTheClient;
    test_support::TempFolder folder;
    ProcessOptions options;
    options.setArgumentVector({"sh", "-c", "grep ^SigIgn: /proc/self/status > \"$0\"", folder / "direct"});
    Process started;
    ASSERT_EQ(NoError, started.executeProcess(options));
    started.waitForEnd(false);
    const std::string direct = awaitFileText(folder / "direct");
    EXPECT_FALSE(ignoresAWriteFailureSignal(direct)) << "started directly: " << direct;

    ManagedChild managed("sh", {"-c", "grep ^SigIgn: /proc/self/status >&2"});
    ASSERT_EQ(NoError, managed.run());
    EXPECT_EQ(NoError, managed.wait(false));
    EXPECT_FALSE(ignoresAWriteFailureSignal(managed.stdErr())) << "run by watchrun: " << managed.stdErr();
}

TEST(WatchrunTest, PassesTheExitCodeAndTheErrorTextOfTheManagedProgram)
{
    ManagedChild child("sh", {"-c", "echo e >&2; exit 2"});
    ASSERT_EQ(NoError, child.run());
    EXPECT_EQ(ManagedProcessBase::Running, child.state());
    EXPECT_EQ(NoError, child.wait(false));
    EXPECT_EQ(2, child.exitCode());
    EXPECT_EQ("e\n", child.stdErr());
    EXPECT_EQ(ManagedProcessBase::Ended, child.state());
    EXPECT_EQ(sl_WrongState, child.wait(false));
}

TEST(WatchrunTest, AProgramThatCannotRunEndsWithCode127AndSaysWhy)
{
    ManagedChild child("/nonexistent/program", {});
    ASSERT_EQ(NoError, child.run());
    EXPECT_EQ(NoError, child.wait(false));
    EXPECT_EQ(127, child.exitCode());
    EXPECT_NE(std::string::npos, child.stdErr().find("watchrun: cannot run /nonexistent/program"));
}

TEST(WatchrunTest, HelpPrintsTheUsageAndAMissingProgramIsAUsageError)
{
    struct Case {
        std::string arguments;
        std::string wantedOutput; // standard output, then " rc=" and the exit status
    };
    const std::string usage = "usage: watchrun PROGRAM [ARGUMENTS...]\n";
    for (const Case& c : {Case{" --help", usage}, Case{" -h", usage}, Case{"", " rc=64\n"}}) {
        const std::string output =
            outputOf(std::string("'") + MELKO_WATCHRUN_PATH + "'" + c.arguments + " 2>/dev/null; echo \" rc=$?\"");
        EXPECT_EQ(0u, output.find(c.wantedOutput)) << c.arguments << ": " << output;
        EXPECT_NE(std::string::npos, output.find(c.arguments.empty() ? " rc=64\n" : " rc=0\n")) << output;
    }
}

// nohup starts watchrun with SIGHUP ignored, a shell's background job without job control with
// SIGINT ignored: the terminal's end or Ctrl-C is then for neither watchrun nor its program.
// SIGTERM is always a stop. The program signals its watcher and itself, and lives past the
// grace time that a signal passed on would give it.
TEST(WatchrunTest, ATerminalSignalIgnoredAtTheStartIsNeitherPassedOnNorGivenBackItsDefault)
{
    const struct {
        const char* signal;
        const char* trap;
        const char* output;
    } rows[] = {{"HUP", "trap '' HUP;", "survived rc=0\n"}, {"INT", "trap '' INT;", "survived rc=0\n"},
                {"HUP", "", " rc=129\n"}, {"INT", "", " rc=130\n"}, {"TERM", "trap '' TERM;", " rc=143\n"}};
    for (const auto& row : rows) {
        const std::string program = std::string("kill -") + row.signal + " $PPID; sleep 0.3; kill -" + row.signal +
                                    " $$; sleep 2.5; printf survived";
        const std::string command = std::string(row.trap) + " '" + MELKO_WATCHRUN_PATH + "' sh -c '" + program +
                                    "' 2>/dev/null; echo \" rc=$?\"";
        EXPECT_EQ(outputOf(command), row.output) << command;
    }
}

TEST(WatchrunTest, ErrorOutputBeyondThePipeBufferDoesNotBlockTheChildAndOnlyItsEndIsKept)
{
    ManagedChild child("sh", {"-c", "head -c 300000 /dev/zero >&2; echo last words >&2; exit 1"});
    ASSERT_EQ(NoError, child.run());
    EXPECT_EQ(NoError, child.wait(false));
    EXPECT_EQ(1, child.exitCode());
    ASSERT_EQ(ManagedProcessBase::cStdErrKeptBytes, child.stdErr().size());
    EXPECT_EQ("last words\n", child.stdErr().substr(child.stdErr().size() - 11));
}

// A client started by nohup, or as a shell's background job without job control, keeps SIGHUP,
// SIGINT and SIGQUIT ignored; the terminal's end, Ctrl-C or Ctrl-\ reaches the whole process group
// of the client, watchrun beside it too, which must then neither pass the signal on nor die of it.
// The program signals its watcher.
TEST(ChildSignalsTest, AProgramOfAClientStartedWithATerminalSignalIgnoredOutlivesThatSignal)
{
    for (const int number : {SIGHUP, SIGINT, SIGQUIT}) {
        struct sigaction before {};
        ::sigaction(number, nullptr, &before);
        ::signal(number, SIG_IGN);
        ManagedChild managed("sh", {"-c", "kill -" + std::to_string(number) + " $PPID; sleep 0.3; echo survived >&2"});
        const ErrorID started = managed.run();
        ::sigaction(number, &before, nullptr);
        ASSERT_EQ(NoError, started);
        EXPECT_EQ(NoError, managed.wait(false));
        EXPECT_EQ(0, managed.exitCode()) << ::strsignal(number);
        EXPECT_EQ("survived\n", managed.stdErr()) << ::strsignal(number);
    }
}

TEST(WatchrunTest, KillEndsTheManagedProgramAndCollectsTheChild)
{
    test_support::TempFolder folder;
    ManagedChild child("sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", folder / "pid"});
    ASSERT_EQ(NoError, child.run());
    const std::string managedPid = awaitFileText(folder / "pid");
    ASSERT_FALSE(managedPid.empty());

    EXPECT_EQ(NoError, child.kill());
    EXPECT_EQ(ManagedProcessBase::Ended, child.state());
    EXPECT_TRUE(collectedAlready(child.processId()));
    EXPECT_EQ(0, Process(std::stol(managedPid)).isRunning());
    EXPECT_EQ(sl_WrongState, child.kill());
}

// What the program started goes with it, though it ignores SIGTERM as well.
TEST(WatchrunTest, AProgramIgnoringTerminationIsKilledTogetherWithWhatItStartedAndItsWatcher)
{
    test_support::TempFolder folder;
    ManagedChild child("sh",
                       {"-c", "trap '' TERM; sleep 60 & echo $! > \"$0.started\"; echo $$ > \"$0\"; read line",
                        folder / "pid"},
                       false, true);
    ASSERT_EQ(NoError, child.run());
    const std::string managedPid = awaitFileText(folder / "pid");
    const std::string startedPid = awaitFileText(folder / "pid.started");
    ASSERT_FALSE(managedPid.empty());
    ASSERT_FALSE(startedPid.empty());

    EXPECT_EQ(NoError, child.kill());
    EXPECT_TRUE(collectedAlready(child.processId()));
    for (const std::string& pid : {managedPid, startedPid}) {
        Process managed(std::stol(pid));
        for (int tries = 0; tries < 500 && managed.isRunning() == Process::kRunning; ++tries)
            ::poll(nullptr, 0, 10);
        EXPECT_EQ(0, managed.isRunning()) << pid;
        if (managed.isRunning() == Process::kRunning) // it must not outlive the test
            ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
}

namespace {

// Starts watchrun with a shell that runs the command after it wrote its own id to the folder's
// file "pid" ("$0" in the command); watchrun's id, -1 when it could not start.
pid_t startWatchedShell(const std::string& command, const test_support::TempFolder& folder)
{
    std::vector<std::string> environment = test_support::environmentWith({});
    pid_t watchrun = -1;
    const int output = test_support::spawnWithOutputPipe(
        {MELKO_WATCHRUN_PATH, "sh", "-c", "echo $$ > \"$0\"; " + command, folder / "pid"},
        test_support::pointers(environment).data(), folder / "errors", &watchrun);
    if (output >= 0)
        ::close(output);
    return watchrun;
}

} // namespace

// A program that ignores SIGTERM gets SIGKILL 2 s after the first ending signal passed on to
// it, however many follow, and so after it was stopped and continued, which watchrun hears of
// as it hears of the program's end.
TEST(WatchrunTest, TheGraceTimeRunsFromTheFirstSignalPassedOnAlsoAfterTheProgramWasStopped)
{
    test_support::TempFolder folder;
    const pid_t watchrun = startWatchedShell("trap '' TERM; while :; do sleep 0.1; done", folder);
    ASSERT_GT(watchrun, 0);
    const std::string program = awaitFileText(folder / "pid");
    ASSERT_FALSE(program.empty());
    const pid_t shell = static_cast<pid_t>(std::stol(program));
    ::kill(shell, SIGSTOP);
    ::poll(nullptr, 0, 100);
    ::kill(shell, SIGCONT);
    const auto firstSignal = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - firstSignal < std::chrono::seconds(8)) {
        ::kill(watchrun, SIGTERM);
        ::poll(nullptr, 0, 250);
        ended = ::waitpid(watchrun, &status, WNOHANG) == watchrun;
    }
    const auto took = std::chrono::steady_clock::now() - firstSignal;
    if (!ended) { // neither may outlive the test
        ::kill(-shell, SIGKILL);
        ::kill(watchrun, SIGKILL);
        ::waitpid(watchrun, &status, 0);
    }
    ASSERT_TRUE(ended) << "watchrun did not end within 8 s of SIGTERMs";
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) << status;
}

// A starter whose thread had an ending signal blocked hands the mask on through exec. watchrun
// gave it on to its program, which then held every such signal passed on pending, so that it
// never heard of its stop and was killed 2 s later with no chance to tidy up. (A shell as the
// program would hide it: it clears its mask as it starts.)
TEST(WatchrunTest, AnEndingSignalBlockedAtTheStartStillReachesTheProgramWhenPassedOn)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Blocked from watchrun's first moment on, so that the signal sent at once waits for it.
        sigset_t blocked, before;
        ::sigemptyset(&blocked);
        ::sigaddset(&blocked, signal);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
        const pid_t watchrun = ::fork();
        if (watchrun == 0) { // only calls that are safe after a fork of threads
            ::signal(signal, SIG_DFL); // not ignored, as a test run in the background has SIGINT
            ::execl(MELKO_WATCHRUN_PATH, MELKO_WATCHRUN_PATH, "sleep", "5", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ::kill(watchrun, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(watchrun, &status, 0), watchrun);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
    }
}

// A program that ends on its own leaves what it started in the background running: only an end
// watchrun passed on, or its owner's going, takes the program's group with it.
TEST(WatchrunTest, AProgramThatEndsOnItsOwnLeavesWhatItStartedRunning)
{
    test_support::TempFolder folder;
    const pid_t watchrun = startWatchedShell("sleep 30 & echo $! > \"$0.started\"", folder);
    ASSERT_GT(watchrun, 0);
    int status = -1;
    ASSERT_EQ(watchrun, ::waitpid(watchrun, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string started = awaitFileText(folder / "pid.started");
    ASSERT_FALSE(started.empty());
    const pid_t background = static_cast<pid_t>(std::stol(started));
    ::poll(nullptr, 0, 100);
    EXPECT_EQ(Process::kRunning, Process(background).isRunning());
    ::kill(background, SIGKILL);
}

TEST(WatchrunTest, DestroyingARunningObjectEndsAndCollectsTheChild)
{
    long watchrunPid = -1;
    {
        ManagedChild child("sleep", {"30"}, false, true);
        ASSERT_EQ(NoError, child.run());
        watchrunPid = child.processId();
        EXPECT_EQ(Process::kRunning, Process(watchrunPid).isRunning());
    }
    EXPECT_TRUE(collectedAlready(watchrunPid));
}

// Started from a terminal, the program runs in its background, in a group of its own: its
// output still reaches the terminal, also where background output would stop a program ("stty
// tostop"), and a read of the terminal fails instead of stopping it.
TEST(WatchrunTest, FromATerminalTheProgramStillWritesToItAndIsNeverStoppedByIt)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "terminal.py", R"(import os, pty, select, sys, time
pid, terminal = pty.fork()
if pid == 0:
    os.system('stty tostop')
    os.execv(sys.argv[1], [sys.argv[1], 'sh', '-c', 'echo written; read line; echo "read ended $?"'])
seen, end = b'', time.time() + 10
while b'read ended' not in seen and time.time() < end:
    if select.select([terminal], [], [], 0.1)[0]:
        try: seen += os.read(terminal, 4096)
        except OSError: break
os.kill(pid, 9)
os.waitpid(pid, 0)
sys.stdout.write(seen.decode())
)");
    const std::string output = outputOf("python3 '" + (folder / "terminal.py") + "' '" + MELKO_WATCHRUN_PATH + "'");
    EXPECT_NE(std::string::npos, output.find("written")) << output;
    EXPECT_NE(std::string::npos, output.find("read ended")) << output;
}

// The owner, this program run again, starts a managed program and is killed: it ends nothing
// itself, so only watchrun seeing its owner go can stop the program, and the program's own
// child, which it leaves behind. The owner may have been started with a standard stream
// closed, so that its own pipes take that number.
TEST(WatchrunTest, TheProgramEndsWhenItsOwnerIsKilled)
{
    for (const char* closed : {"", "0", "2"}) {
        SCOPED_TRACE(std::string("closed standard stream: ") + closed);
        test_support::TempFolder folder;
        std::vector<std::string> environment =
            test_support::environmentWith({{cOwnerFolder, folder.path()}, {cOwnerClosesStream, closed}});
        pid_t owner = -1;
        const int output = test_support::spawnWithOutputPipe(
            {"/proc/self/exe", "--gtest_filter=WatchrunOwner.StartsAProgramAndWaitsToBeKilled"},
            test_support::pointers(environment).data(), folder / "owner-errors", &owner);
        ASSERT_GT(owner, 0);
        const std::string watchrunPid = awaitFileText(folder / "watchrun", 6000);
        const std::string programPid = awaitFileText(folder / "program", 6000);
        const std::string startedPid = awaitFileText(folder / "program.started");
        ::kill(owner, SIGKILL);
        ::waitpid(owner, nullptr, 0);
        ::close(output);
        ASSERT_FALSE(watchrunPid.empty()) << test_support::readFile(folder / "owner-errors");
        ASSERT_FALSE(programPid.empty());
        ASSERT_FALSE(startedPid.empty());

        for (const std::string& pid : {watchrunPid, programPid, startedPid}) {
            const bool survives = runsAfterAWhile(std::stol(pid));
            EXPECT_FALSE(survives) << pid;
            if (survives) // it must not outlive the test
                ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
        }
    }
}

TEST(WatchrunOwner, StartsAProgramAndWaitsToBeKilled)
{
    const char* folder = std::getenv(cOwnerFolder);
    if (!folder)
        GTEST_SKIP() << "played by a second process of WatchrunTest";
    const char* closed = std::getenv(cOwnerClosesStream);
    if (closed && *closed)
        ::close(std::atoi(closed));
    ManagedChild child("sh", {"-c", "sleep 60 & echo $! > \"$0.started\"; echo $$ > \"$0\"; exec sleep 60",
                              std::string(folder) + "/program"},
                       true, true);
    ASSERT_EQ(NoError, child.run());
    test_support::writeFile(std::string(folder) + "/watchrun", std::to_string(child.processId()) + "\n");
    for (;;)
        ::pause();
}

// A library's descriptor without close-on-exec reaches neither a started program nor the one
// watchrun runs, and neither does watchrun's link to its owner.
TEST(ChildDescriptorsTest, AStartedProgramHoldsOnlyItsStandardHandles)
{
    const int listener = test_support::inheritableListener();
    ASSERT_GT(listener, 2);

    ProcessOptions options;
    options.setArgumentVector({"sleep", "30"});
    Process started;
    ASSERT_EQ(NoError, started.executeProcess(options));
    EXPECT_TRUE(test_support::holdsOnlyStandardStreams(started.getProcessId())) << "started directly";
    started.terminate();
    started.waitForEnd(false);

    test_support::TempFolder folder;
    ManagedChild managed("sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", folder / "pid"}, true, true);
    ASSERT_EQ(NoError, managed.run());
    const std::string programPid = awaitFileText(folder / "pid");
    ASSERT_FALSE(programPid.empty());
    ASSERT_TRUE(test_support::becomes(std::stol(programPid), "sleep"));
    EXPECT_TRUE(test_support::holdsOnlyStandardStreams(std::stol(programPid))) << "run by watchrun";
    EXPECT_EQ(NoError, managed.kill());
    ::close(listener);
}

TEST(WatchrunTest, StandardInputReachesTheChildAndNonBlockingWaitSeesItRun)
{
    ManagedChild child("sh", {"-c", "read line; echo \"$line\" >&2; exit 5"}, true, true);
    EXPECT_EQ(sl_WrongState, child.writeToProcess("early\n"));
    ASSERT_EQ(NoError, child.run());
    EXPECT_EQ(hx_ServiceAlreadyRunning, child.wait(true));
    EXPECT_EQ(ManagedProcessBase::Running, child.state());
    EXPECT_EQ(NoError, child.writeToProcess("stop\n"));
    EXPECT_EQ(NoError, child.wait(false));
    EXPECT_EQ(5, child.exitCode());
    EXPECT_EQ("stop\n", child.stdErr());
    EXPECT_EQ(sl_WrongState, child.wait(true));
}

TEST(WatchrunTest, ProgramPathsAndArgumentsWithBlanksAndQuotesStayOneWord)
{
    test_support::TempFolder folder;
    const std::string program = folder / "my 'quoted' \"program\"";
    test_support::writeFile(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" >&2\n");
    ASSERT_EQ(0, ::chmod(program.c_str(), 0700));
    ManagedChild child(program, {"a b", "'c'"});
    EXPECT_TRUE(child.executableExists());
    ASSERT_EQ(NoError, child.run());
    EXPECT_EQ(NoError, child.wait(false));
    EXPECT_EQ(program + "|a b|'c'|", child.stdErr());
}

TEST(ManagedProcessTest, AFailingCallStartsNothing)
{
    ManagedChild child("sh", {}, true, false, hx_WrongParameter);
    EXPECT_EQ(hx_WrongParameter, child.run());
    EXPECT_EQ(ManagedProcessBase::NotStarted, child.state());
    EXPECT_EQ(sl_WrongState, child.wait(true));
}

TEST(ManagedProcessTest, WritingWithoutStandardInputFails)
{
    ManagedChild child("sleep", {"30"}, false, false);
    ASSERT_EQ(NoError, child.run());
    EXPECT_EQ(hx_CouldNotWriteFile, child.writeToProcess("stop\n"));
    EXPECT_EQ(NoError, child.kill());
}

TEST(ManagedProcessTest, WritingAfterTheChildsEndFailsWithoutSignal)
{
    ManagedChild child("true", {}, false, true);
    ASSERT_EQ(NoError, child.run());
    // The child has ended and closed its input, but is not yet collected.
    for (int tries = 0; tries < 500 && Process(child.processId()).isRunning() == Process::kRunning; ++tries)
        ::poll(nullptr, 0, 10);
    EXPECT_EQ(hx_CouldNotWriteFile, child.writeToProcess(std::string(300000, 'x')));
    EXPECT_EQ(NoError, child.wait(false));
}

TEST(UnixToolsTest, TemporaryFileHoldsTheGivenContentForItsOwnerOnly)
{
    test_support::TempFolder folder;
    std::string pattern = folder / "key_XXXXXX";
    const std::string content("secret\0key", 10);
    ASSERT_EQ(NoError, unix_tools::generateTemporaryWithGivenContent(pattern.data(), content.data(), content.size()));
    EXPECT_EQ(std::string::npos, pattern.find("XXXXXX"));
    EXPECT_EQ(content, test_support::readFile(pattern));
    EXPECT_EQ(0600u, test_support::modeOf(pattern));

    // A file that cannot take all of the content is not left behind as if it were complete.
    // The forked child ends without the process's destructors: they would wait for threads
    // that earlier tests left running and that a forked copy does not have.
    EXPECT_EXIT(_exit(truncatedFileIsRefused(folder / "cut_XXXXXX", content) ? 0 : 1), ::testing::ExitedWithCode(0),
                "");

    std::string missingFolder = folder / "no/key_XXXXXX";
    EXPECT_EQ(hx_CouldNotCreateFile, unix_tools::generateTemporaryWithGivenContent(missingFolder.data(), "x", 1));
}

TEST(UnixToolsTest, RandomFilenameLiesInAPrivateFolderThatDeletingRemoves)
{
    test_support::TempFolder folder;
    std::string path;
    ASSERT_EQ(NoError, unix_tools::randomFilename(folder / "sock_XXXXXX", path));
    const std::string privateFolder = path.substr(0, path.rfind('/'));
    EXPECT_EQ(0700u, test_support::modeOf(privateFolder));
    EXPECT_FALSE(test_support::existsNoFollow(path));
    test_support::writeFile(path, "x");

    ManagedProcessBase::deleteFileAndClearString(&path);
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(test_support::existsNoFollow(privateFolder));

    std::string missing = folder / "gone";
    ManagedProcessBase::deleteFileAndClearString(&missing);
    EXPECT_TRUE(missing.empty());
    ManagedProcessBase::deleteFileAndClearString(&missing);
    EXPECT_EQ(hx_CouldNotCreateFile, unix_tools::randomFilename(folder / "no/sock_XXXXXX", path));
}

// Under a umask that takes the owner's own bits (277, 377) the private folder was 0500 or 0400:
// the SSH key could not be written into it, and the client never came online.
TEST(UnixToolsTest, RandomFilenamesPrivateFolderIsTheOwnersToWriteWhateverTheUmask)
{
    test_support::TempFolder folder;
    for (const mode_t mask : {0277, 0377}) {
        std::string path;
        const mode_t saved = ::umask(mask);
        const hx::ErrorID made = unix_tools::randomFilename(folder / "key_XXXXXX", path);
        ::umask(saved);
        ASSERT_EQ(NoError, made);
        EXPECT_EQ(0700u, test_support::modeOf(path.substr(0, path.rfind('/')))) << std::oct << mask;
        ManagedProcessBase::deleteFileAndClearString(&path);
    }
}

TEST(UnixToolsTest, FindsFreeLoopbackPortsAndListeners)
{
    EXPECT_EQ(-1, unix_tools::findNextIpv4ListeningPort(6000, 6000));

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(listener, 1));
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int taken = ntohs(address.sin_port);

    EXPECT_TRUE(unix_tools::ipv4ListenerExists(taken));
    EXPECT_EQ(-1, unix_tools::findNextIpv4ListeningPort(taken, taken + 1));
    const int found = unix_tools::findNextIpv4ListeningPort(taken, taken + 500);
    EXPECT_GT(found, taken);
    EXPECT_LT(found, taken + 500);

    // A search whose probing socket could not be made tried no port and says why, so that a
    // process out of descriptors is not taken for a range whose ports are all in use.
    for (const bool descriptorsLeft : {true, false}) {
        SCOPED_TRACE(descriptorsLeft ? "every port taken" : "no descriptor left");
        int socketError = -1;
        {
            std::optional<test_support::NoDescriptorsLeft> full;
            if (!descriptorsLeft)
                full.emplace();
            EXPECT_EQ(-1, unix_tools::findNextIpv4ListeningPort(taken, taken + 1, &socketError));
        }
        EXPECT_EQ(descriptorsLeft ? 0 : EMFILE, socketError);
    }

    // The listener belongs to this process (and to the tree below it), not to a child of it.
    ::fcntl(listener, F_SETFD, FD_CLOEXEC);
    ManagedChild child("sleep", {"30"});
    ASSERT_EQ(NoError, child.run());
    EXPECT_EQ(unix_tools::ListenerOwner::ProcessTree, unix_tools::ipv4ListenerOwner(taken, ::getpid()));
    EXPECT_EQ(unix_tools::ListenerOwner::Other, unix_tools::ipv4ListenerOwner(taken, child.processId()));
    ::close(listener);
    EXPECT_EQ(unix_tools::ListenerOwner::Nobody, unix_tools::ipv4ListenerOwner(taken, ::getpid()));
}

// A program runs below its watcher, so the listener of the process a service started is held
// by that process's child: it counts as the started process's own, also where the kernel keeps
// no lists of children ("/proc/<id>/task/<thread>/children" missing), through each process's parent.
TEST(UnixToolsTest, FindsTheListenerOfAProgramBelowItsWatcher)
{
    // The program listens on a port the kernel picks and writes it down: a free port looked for
    // beforehand may be taken meanwhile by another test's program, whose listener is not its own.
    const auto listenerBelowWatcherIsOwn = [] {
        test_support::TempFolder folder;
        ManagedChild child("python3", {"-c",
                                       "import socket, sys, time\n"
                                       "s = socket.socket()\n"
                                       "s.bind(('127.0.0.1', 0))\n"
                                       "s.listen()\n"
                                       "open(sys.argv[1], 'w').write('%d\\n' % s.getsockname()[1])\n"
                                       "time.sleep(30)\n",
                                       folder / "port"});
        if (child.run() != NoError)
            return 3;
        const std::string port = awaitFileText(folder / "port", 2000);
        if (port.empty())
            return 2;
        const bool own =
            unix_tools::ipv4ListenerOwner(std::stoi(port), child.processId()) == unix_tools::ListenerOwner::ProcessTree;
        return child.kill() == NoError && own ? 0 : 1;
    };
    EXPECT_EQ(listenerBelowWatcherIsOwn(), 0) << "with the kernel's lists";

    // This process's own opens of a list fail as on a kernel without them; the path is read in
    // its own memory only.
    const int withoutLists = test_support::exitCodeWithCallsAnswered(
        {__NR_openat},
        [](const seccomp_notif& call) {
            if (::access(("/proc/self/task/" + std::to_string(call.pid)).c_str(), F_OK) != 0)
                return 0;
            const std::string path = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(call.data.args[1]));
            const std::string end = "/children";
            return path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0 ? ENOENT
                                                                                                          : 0;
        },
        listenerBelowWatcherIsOwn);
    if (withoutLists == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(withoutLists, 0) << "without the kernel's lists";
}

TEST(ProcessEndWatchTest, TellsTheTargetThreadOfTheEndAndLeavesTheCollectingToTheOwner)
{
    test_support::Worker worker;
    ManagedChild child("sh", {"-c", "read line"}, false, true);
    ASSERT_EQ(NoError, child.run());
    std::promise<bool> ended;
    ProcessEndWatch watch(child.processId(), worker.info(), [&] {
        ended.set_value(pthread_equal(worker.info()->GetSystemId(), pthread_self()) != 0);
    });
    ASSERT_TRUE(watch.watching());
    auto told = ended.get_future();
    EXPECT_EQ(std::future_status::timeout, told.wait_for(std::chrono::milliseconds(100)));
    ASSERT_EQ(NoError, child.writeToProcess("end\n"));
    EXPECT_TRUE(told.get());
    EXPECT_EQ(NoError, child.wait(true));
    EXPECT_EQ(0, child.exitCode());
}

TEST(UnixToolsTest, SocketExistsOnlyForLocalSockets)
{
    test_support::TempFolder folder;
    const std::string path = folder / "s";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    EXPECT_TRUE(unix_tools::socketExists(path));
    ::close(fd);
    test_support::writeFile(folder / "f", "x");
    EXPECT_FALSE(unix_tools::socketExists(folder / "f"));
    EXPECT_FALSE(unix_tools::socketExists(folder / "none"));
}

class WaitUntilNotAsyncTest : public ::testing::Test {
protected:
    // Starts the wait from this (foreign) thread and returns the code done received on the worker.
    ErrorID awaitDone(const boost::function<void(ErrorID*)>& probe, ErrorID awaited, unsigned long deadline)
    {
        std::promise<ErrorID> result;
        const auto target = worker.info();
        unix_tools::waitUntilNotAsync(target, probe, awaited, deadline, [&, target](ErrorID code) {
            onTarget = pthread_equal(target->GetSystemId(), pthread_self());
            result.set_value(code);
        });
        return result.get_future().get();
    }

    test_support::Worker worker;
    bool onTarget = false;
};

TEST_F(WaitUntilNotAsyncTest, APassedDeadlineProbesOnceAndTimesOut)
{
    int probes = 0;
    EXPECT_EQ(sl_TimeOut, awaitDone([&](ErrorID* code) { ++probes, *code = hx_ServiceAlreadyRunning; },
                                    hx_ServiceAlreadyRunning, 0));
    EXPECT_EQ(1, probes);
    EXPECT_TRUE(onTarget);
}

TEST_F(WaitUntilNotAsyncTest, AChangedCodeIsDeliveredOnTheTargetThread)
{
    EXPECT_EQ(hx_WrongParameter, awaitDone([](ErrorID* code) { *code = hx_WrongParameter; }, hx_Quit, 0));
    EXPECT_TRUE(onTarget);
}

TEST_F(WaitUntilNotAsyncTest, PollsAManagedChildUntilItEnds)
{
    ManagedChild child("sh", {"-c", "exit 1"});
    ASSERT_EQ(NoError, child.run());
    int probes = 0;
    const auto probe = [&](ErrorID* code) { ++probes, *code = child.wait(true); };
    EXPECT_EQ(NoError, awaitDone(probe, hx_ServiceAlreadyRunning, static_cast<unsigned long>(-1)));
    EXPECT_GE(probes, 1);
    EXPECT_EQ(1, child.exitCode());
}
