// The client executable run as the command of the test connection server, as the run script
// starts it: with no settings of its own it logs in at that server's sshd and its window
// (drawn off screen) reads ONLINE; a refused sshd shows OFFLINE with its error until the sshd
// answers again; SIGTERM ends the run as a regular quit with status 0, and so do SIGINT and
// SIGTERM while the connection keeps failing and the client keeps retrying.
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TestProgramChild.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string cLinePrefix = "connection to the server: ";

// One client process with its own lock folder and settings stores; its standard output is read
// line by line, its standard error kept in a file and echoed to the test's own when it ends.
class ClientProcess {
public:
    explicit ClientProcess(const std::vector<std::string>& arguments = {})
    {
        // Qt's offscreen platform never frees its screen: the leak check of a sanitizer build
        // is told so, with full allocation stacks to recognise it.
        const std::string suppressions = mRuntime / "leaks.supp";
        std::ofstream(suppressions) << "leak:QGuiApplicationPrivate::createPlatformIntegration\n";
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::map<std::string, std::string> own{
            {"MELKO_SHARED_ROOT", mShared.path()},
            {"XDG_CONFIG_HOME", mConfig.path()},
            {"XDG_RUNTIME_DIR", mRuntime.path()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"LSAN_OPTIONS", "suppressions=" + suppressions},
            {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":fast_unwind_on_malloc=0"}};
        std::vector<std::string> environment = test_support::environmentWith(own);
        std::vector<std::string> argv{MELKO_CLIENT_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());

        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, mErrorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<char*> args = test_support::pointers(argv), env = test_support::pointers(environment);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data()) == 0)
            mPid = pid;
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        mOutput = output[0];
    }
    ~ClientProcess()
    {
        if (mPid > 0 && exitStatus(SIGKILL) < 0)
            ADD_FAILURE() << "the client did not end";
        if (mOutput >= 0)
            ::close(mOutput);
        std::cerr << errors();
    }

    bool started() const { return mPid > 0; }

    // Reads state lines until one equals the expected line; false after the time is up.
    bool showsLine(const std::string& expected, int seconds = 90)
    {
        return waitForLine([&](const std::string& line) { return line == cLinePrefix + expected; }, seconds);
    }
    // Reads state lines until one starts with the prefix; false after the time is up.
    bool showsLineStartingWith(const std::string& prefix, int seconds = 90)
    {
        return waitForLine([&](const std::string& line) { return line.rfind(cLinePrefix + prefix, 0) == 0; },
                           seconds);
    }
    // Sends the signal and waits for the end (at most 30 s); the exit status, -1 when it did
    // not end normally in time.
    int exitStatus(int signal)
    {
        if (mPid <= 0)
            return -1;
        ::kill(mPid, signal);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(mPid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            ::usleep(20 * 1000);
        if (ended != mPid) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &status, 0);
            mPid = -1;
            return -1;
        }
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What the process wrote to its standard error so far.
    std::string errors() const { return test_support::readFile(mErrorsPath); }

    std::vector<std::string> lines;

private:
    template <class Match> bool waitForLine(Match match, int seconds)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            for (; mSeen < lines.size(); ++mSeen)
                if (match(lines[mSeen]))
                    return ++mSeen, true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !readSome(static_cast<int>(left)))
                return false;
        }
    }
    bool readSome(int timeoutMs)
    {
        pollfd readable{mOutput, POLLIN, 0};
        if (mOutput < 0 || ::poll(&readable, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(mOutput, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        mPending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = mPending.find('\n')) != std::string::npos; mPending.erase(0, end + 1))
            lines.push_back(mPending.substr(0, end));
        return true;
    }

    test_support::TempFolder mShared, mConfig, mRuntime;
    const std::string mErrorsPath = mRuntime / "stderr";
    pid_t mPid = -1;
    int mOutput = -1;
    std::string mPending;
    size_t mSeen = 0;
};

std::string shown(const ClientProcess& client)
{
    std::string text;
    for (const std::string& line : client.lines)
        text += line + "\n";
    return text;
}

class ClientOnlineE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("MELKO_TEST_SERVER"))
            GTEST_SKIP() << "runs under testing/connection-server only";
    }
};

TEST_F(ClientOnlineE2E, TheWindowReadsOnlineAndSigtermEndsTheRunAsAQuit)
{
    ClientProcess client;
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(client.showsLine("ONLINE")) << shown(client);
    EXPECT_EQ(client.lines.front(), cLinePrefix + "OFFLINE");
    EXPECT_EQ(client.lines.at(1), cLinePrefix + "CONNECTING");
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << shown(client);
}

TEST_F(ClientOnlineE2E, ARefusedSshdShowsOfflineWithItsErrorUntilTheRetryReachesIt)
{
    test_support::fault("ssh-refuse", true);
    ClientProcess client;
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(client.showsLineStartingWith("OFFLINE (")) << shown(client);
    test_support::fault("ssh-refuse", false);
    EXPECT_TRUE(client.showsLine("ONLINE")) << shown(client);
    EXPECT_EQ(client.exitStatus(SIGTERM), 0) << shown(client);
}

struct SignalDuringRetries {
    const char* fault;
    int signal;
    const char* name;
};

// Each case switches its fault off again, so the next case (or repetition) starts on a healthy
// server even when this one failed half-way.
class ClientRetryingE2E : public ClientOnlineE2E, public testing::WithParamInterface<SignalDuringRetries> {
protected:
    void TearDown() override
    {
        if (std::getenv("MELKO_TEST_SERVER"))
            test_support::fault(GetParam().fault, false);
    }
};

// The signal comes right after a failure is shown, while the reconnect time-out is armed and
// the failed attempt's connection is being torn down: the teardown must not crash, trip a
// sanitizer or wait for a thread that never ends.
TEST_P(ClientRetryingE2E, ASignalWhileTheConnectionKeepsFailingEndsTheRunAsAQuit)
{
    test_support::fault(GetParam().fault, true);
    ClientProcess client;
    ASSERT_TRUE(client.started());
    // The first failure and two more after retries.
    for (int failure = 0; failure < 3; ++failure)
        ASSERT_TRUE(client.showsLineStartingWith("OFFLINE (")) << shown(client);
    EXPECT_EQ(client.exitStatus(GetParam().signal), 0) << shown(client);
    const std::string errors = client.errors();
    EXPECT_EQ(errors.find("runtime error"), std::string::npos);
    EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(FaultsAndSignals, ClientRetryingE2E,
                         testing::Values(SignalDuringRetries{"ssh-refuse", SIGINT, "RefusedSshdSigint"},
                                         SignalDuringRetries{"ssh-refuse", SIGTERM, "RefusedSshdSigterm"},
                                         SignalDuringRetries{"ssh-drop", SIGINT, "DroppedSessionsSigint"},
                                         SignalDuringRetries{"ssh-drop", SIGTERM, "DroppedSessionsSigterm"}),
                         [](const testing::TestParamInfo<SignalDuringRetries>& info) { return info.param.name; });

} // namespace
