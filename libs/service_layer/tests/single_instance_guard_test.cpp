// The single-instance guard: lock-file names, the must-quit rule, rights taken and refused
// between guards (each guard opens its own lock file, so two guards of one process meet as
// two processes would), a lock left by a killed process, two processes asking at the same
// time, the monitor on the stepped timer, and the private lock folder.
#include "process/ProcessRightToLifeObserver.h"
#include "log/FullLog.h"
#include "support/LoopbackPeers.h"
#include "support/ConsoleLog.h"
#include "support/Nobody.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

using namespace quvenal;
using Guard = service::ProcessRightToLifeObserver;

namespace {

const std::string cProduct = "abc";

class SingleInstanceGuardTest : public ::testing::Test {
protected:
    SingleInstanceGuardTest() { ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }

    std::unique_ptr<Guard> guard(PrivilegeOfProcess privilege)
    {
        return std::make_unique<Guard>(hx::threading::SessionId0, cProduct, privilege);
    }
    std::string lockPath(PrivilegeOfProcess privilege)
    {
        return Guard::lockFolder() + "/" + Guard::lockFileName(0, cProduct, privilege);
    }
    // The shared lock that another process's look at the existing lock file takes, on a
    // descriptor of its own; -1 when it cannot be had.
    int takeLook(PrivilegeOfProcess privilege)
    {
        const int look = ::open(lockPath(privilege).c_str(), O_RDWR | O_CLOEXEC);
        if (look >= 0 && ::flock(look, LOCK_SH | LOCK_NB) != 0) {
            ::close(look);
            return -1;
        }
        return look;
    }

    test_support::EnvGuard runtimeVariable{"XDG_RUNTIME_DIR"};
    test_support::TempFolder runtime;
    test_support::Worker worker{"guard"};
};

TEST(SingleInstanceGuardNames, BaseNamesOf32CharactersOrMoreAreHashed)
{
    EXPECT_EQ(Guard::lockFileName(5, "abc", STARTED_AS_SERVICE), "Session\\5\\abc_STARTED_AS_SERVICE");
    EXPECT_EQ(Guard::lockFileName(5, "abc", STARTED_BY_USER_AS_INTERACTIVE), "Session\\5\\15800383049794157628");
    EXPECT_EQ(Guard::lockFileName(-1, "abc", STARTED_AS_SERVICE), "Session\\4294967295\\abc_STARTED_AS_SERVICE");
}

TEST(SingleInstanceGuardRule, WhoMustGiveWayToWhom)
{
    struct Row {
        PrivilegeOfProcess own;
        Guard::Privileges running;
        int mustQuit;
    };
    const std::vector<Row> rows = {
        {STARTED_AS_SERVICE, {SHUTDOWN_ALL_INSTANCES, STARTED_BY_SERVICE_AS_INTERACTIVE}, 0},
        {SHUTDOWN_ALL_INSTANCES, {SHUTDOWN_ALL_INSTANCES}, 0},
        {UNDEFINED_PRIVILEGE_MODE, {SHUTDOWN_ALL_INSTANCES}, 0},
        {STARTED_BY_SERVICE_AS_INTERACTIVE, {SHUTDOWN_ALL_INSTANCES}, 1},
        {STARTED_BY_SERVICE_AS_INTERACTIVE, {STARTED_BY_USER_AS_INTERACTIVE, STARTED_BY_SERVICE_AS_NON_INTERACTIVE}, 0},
        {STARTED_BY_SERVICE_AS_NON_INTERACTIVE, {SHUTDOWN_ALL_INSTANCES}, 1},
        {STARTED_BY_USER_AS_INTERACTIVE, {STARTED_BY_SERVICE_AS_INTERACTIVE}, 1},
        {STARTED_BY_USER_AS_INTERACTIVE, {STARTED_BY_SERVICE_AS_NON_INTERACTIVE}, 1},
        {STARTED_BY_USER_AS_INTERACTIVE, {STARTED_BY_USER_AS_INTERACTIVE, STARTED_AS_SERVICE}, 0},
        {STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, {SHUTDOWN_ALL_INSTANCES}, 1},
        {STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, {STARTED_BY_USER_AS_INTERACTIVE}, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Guard::evualateMustQuit(row.running, row.own), row.mustQuit) << row.own;
}

TEST_F(SingleInstanceGuardTest, OneRightfulProcessPerProductPrivilegeAndSession)
{
    worker.run([&] {
        auto first = guard(STARTED_BY_USER_AS_INTERACTIVE);
        EXPECT_EQ(first->hasRightToLife(), hx::hx_ApplicationAlreadyRunning);
        EXPECT_EQ(first->tryEnforceMyRightToLife({}), hx::NoError);
        EXPECT_EQ(first->hasRightToLife(), hx::NoError);
        EXPECT_EQ(first->runningInstances(hx::threading::SessionId0), Guard::Privileges{STARTED_BY_USER_AS_INTERACTIVE});
        // Another session does not see it.
        EXPECT_TRUE(Guard::runningInstances(1, cProduct).empty());

        auto second = guard(STARTED_BY_USER_AS_INTERACTIVE);
        EXPECT_EQ(second->tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
        EXPECT_EQ(second->hasRightToLife(), hx::hx_ApplicationAlreadyRunning);
        first.reset();
        auto third = guard(STARTED_BY_USER_AS_INTERACTIVE);
        EXPECT_EQ(third->tryEnforceMyRightToLife({}), hx::NoError);
    });
}

TEST_F(SingleInstanceGuardTest, AUserStartedProcessGivesWayToAServiceStartedOne)
{
    test_support::SteppedTimer stepped;
    int told = 0;
    std::unique_ptr<Guard> user, service, late;
    worker.run([&] {
        user = guard(STARTED_BY_USER_AS_INTERACTIVE);
        ASSERT_EQ(user->tryEnforceMyRightToLife([&] { ++told; }), hx::NoError);
        service = guard(STARTED_BY_SERVICE_AS_INTERACTIVE);
        ASSERT_EQ(service->tryEnforceMyRightToLife([&] { ++told; }), hx::NoError);
        // A user-started process arriving now must quit at once but keeps its lock.
        late = std::make_unique<Guard>(hx::threading::SessionId0, cProduct, STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE);
        EXPECT_EQ(late->tryEnforceMyRightToLife({}), hx::hx_AccountRestriction);
        EXPECT_TRUE(Guard::isProcessRunning(hx::threading::SessionId0, cProduct, STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE));
        EXPECT_EQ(user->hasRightToLife(), hx::hx_AccountRestriction);
    });
    stepped.ticks(Guard::cMonitorPeriodMs / 16 + 2);
    worker.run([] {});
    worker.run([&] { EXPECT_EQ(told, 1) << "the user-started process is told once, the service-started one not"; });
    stepped.ticks(3 * Guard::cMonitorPeriodMs / 16);
    worker.run([] {});
    worker.run([&] {
        EXPECT_EQ(told, 1);
        // Only a shut-down-all instance makes the service-started one quit.
        auto shutdown = guard(SHUTDOWN_ALL_INSTANCES);
        EXPECT_EQ(shutdown->tryEnforceMyRightToLife({}), hx::NoError);
        user.reset();
        late.reset();
        late = std::move(shutdown);
    });
    stepped.ticks(Guard::cMonitorPeriodMs / 16 + 2);
    worker.run([] {});
    worker.run([&] {
        EXPECT_EQ(told, 2);
        service.reset();
        late.reset();
    });
}

TEST_F(SingleInstanceGuardTest, TheLockOfAKilledProcessDoesNotBlock)
{
    const std::string path = lockPath(STARTED_BY_USER_AS_INTERACTIVE);
    {
        test_support::PeerProcess holder({"flock", "-n", path, "sleep", "60"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Guard::isProcessRunning(hx::threading::SessionId0, cProduct, STARTED_BY_USER_AS_INTERACTIVE) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        worker.run([&] {
            EXPECT_EQ(guard(STARTED_BY_USER_AS_INTERACTIVE)->tryEnforceMyRightToLife({}),
                      hx::hx_ApplicationAlreadyRunning);
        });
    } // the holder is killed here
    worker.run([&] {
        std::unique_ptr<Guard> next = guard(STARTED_BY_USER_AS_INTERACTIVE);
        hx::ErrorID answer = hx::hx_ApplicationAlreadyRunning;
        for (int tries = 0; tries < 500 && answer != hx::NoError; ++tries) {
            answer = next->tryEnforceMyRightToLife({});
            if (answer != hx::NoError)
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the kernel reaps the holder
        }
        EXPECT_EQ(answer, hx::NoError);
    });
}

// A forked process that asks one question in a loop until it is destroyed; it has asked at
// least once when the constructor returns.
class AskingProcess {
public:
    explicit AskingProcess(const std::function<void()>& ask)
    {
        int asked[2];
        int lifeline[2];
        if (::pipe(asked) != 0 || ::pipe(lifeline) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::close(asked[0]);
            ::close(lifeline[1]);
            ask();
            const char first = 1;
            (void)!::write(asked[1], &first, 1);
            pollfd parent{lifeline[0], POLLIN, 0};
            while (::poll(&parent, 1, 0) == 0)
                ask();
            ::_exit(0);
        }
        ::close(asked[1]);
        ::close(lifeline[0]);
        mLifeline = lifeline[1];
        char first = 0;
        mAsking = mPid > 0 && ::read(asked[0], &first, 1) == 1;
        ::close(asked[0]);
    }
    ~AskingProcess()
    {
        ::close(mLifeline);
        if (mPid > 0)
            ::waitpid(mPid, nullptr, 0);
    }
    bool asking() const { return mAsking; }

private:
    pid_t mPid = -1;
    int mLifeline = -1;
    bool mAsking = false;
};

// Every process of the product asks about every privilege's lock file again and again, also
// about the files that earlier processes left behind. One process's question must neither
// look like a running instance to another asker nor refuse another's start.
TEST_F(SingleInstanceGuardTest, OneProcessAskingDoesNotStandInAnothersWay)
{
    constexpr int cRounds = 10000;
    // A service-started process ran earlier: its file stays, held by nobody.
    worker.run([&] { ASSERT_EQ(guard(STARTED_BY_SERVICE_AS_INTERACTIVE)->tryEnforceMyRightToLife({}), hx::NoError); });
    const auto askAboutTheEndedProcess = [] {
        return Guard::isProcessRunning(hx::threading::SessionId0, cProduct, STARTED_BY_SERVICE_AS_INTERACTIVE);
    };
    struct Case {
        const char* what;
        std::function<void()> otherAsks;
        std::function<bool()> failsOnce;
    };
    const Case cases[] = {
        {"the ended process is seen running", askAboutTheEndedProcess, askAboutTheEndedProcess},
        {"a start is refused", [] { Guard::runningInstances(0, cProduct); },
         [&] { return guard(STARTED_AS_SERVICE)->tryEnforceMyRightToLife({}) != hx::NoError; }},
    };
    for (const Case& c : cases) {
        AskingProcess other(c.otherAsks);
        ASSERT_TRUE(other.asking()) << c.what;
        int failures = 0;
        worker.run([&] {
            for (int round = 0; round < cRounds; ++round)
                failures += c.failsOnce() ? 1 : 0;
        });
        EXPECT_EQ(failures, 0) << c.what << " in " << failures << " of " << cRounds << " rounds";
    }
}

// A look held up on a busy machine keeps its shared lock for longer than a moment; a start
// beside it waits it out instead of taking it for a holder.
TEST_F(SingleInstanceGuardTest, ALookHeldUpForAMomentDoesNotRefuseAStart)
{
    worker.run([&] { ASSERT_EQ(guard(STARTED_AS_SERVICE)->tryEnforceMyRightToLife({}), hx::NoError); });
    const int look = takeLook(STARTED_AS_SERVICE);
    ASSERT_GE(look, 0);
    std::thread heldUp([look] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(look);
    });
    worker.run([&] { EXPECT_EQ(guard(STARTED_AS_SERVICE)->tryEnforceMyRightToLife({}), hx::NoError); });
    heldUp.join();
}

// A holder refuses a start at once, while looks that keep standing in a start's way count as
// a holder only after a second or more, so that the start is refused rather than kept
// waiting, and that is no problem of the lock itself.
TEST_F(SingleInstanceGuardTest, AHolderRefusesAStartAtOnceALookThatDoesNotEndInTheEnd)
{
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    const auto refusalTime = [&](const std::unique_ptr<Guard>& start) {
        const auto begin = Clock::now();
        EXPECT_EQ(start->tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
        EXPECT_EQ(start->lockProblem(), "");
        return Milliseconds(Clock::now() - begin).count();
    };
    double besideTheHolder = 0, besideTheLook = 0;
    worker.run([&] {
        auto holder = guard(STARTED_AS_SERVICE);
        ASSERT_EQ(holder->tryEnforceMyRightToLife({}), hx::NoError);
        besideTheHolder = refusalTime(guard(STARTED_AS_SERVICE));
    });
    const int look = takeLook(STARTED_AS_SERVICE);
    ASSERT_GE(look, 0);
    worker.run([&] {
        auto start = guard(STARTED_AS_SERVICE);
        besideTheLook = refusalTime(start);
        ::close(look);
        EXPECT_EQ(start->tryEnforceMyRightToLife({}), hx::NoError);
    });
    EXPECT_GE(besideTheLook, 1000.0);
    // The refusal beside the look takes a second by itself: half of it is a wide margin for a
    // busy machine that holds up the refusal beside the holder.
    EXPECT_LT(besideTheHolder, besideTheLook / 2);
}

TEST_F(SingleInstanceGuardTest, LockFilesArePrivateAndLinksAreNotFollowed)
{
    worker.run([&] {
        auto own = guard(STARTED_AS_SERVICE);
        ASSERT_EQ(own->tryEnforceMyRightToLife({}), hx::NoError);
        struct stat facts {};
        ASSERT_EQ(::stat(lockPath(STARTED_AS_SERVICE).c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(Guard::lockFolder().c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0700u);

        // A link planted in place of a lock file is neither followed nor changed.
        const std::string victim = runtime / "victim";
        ::close(::open(victim.c_str(), O_CREAT | O_WRONLY, 0644));
        // The runner's umask must not decide the mode the guard is expected to leave alone.
        ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
        ASSERT_EQ(::symlink(victim.c_str(), lockPath(SHUTDOWN_ALL_INSTANCES).c_str()), 0);
        EXPECT_EQ(guard(SHUTDOWN_ALL_INSTANCES)->tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
        ASSERT_EQ(::stat(victim.c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0644u);
    });
}

// A start under a umask that takes the owner's own bits (277) left a lock file he could not open
// for writing, so that every later start, under the usual umask too, was refused its lock.
TEST_F(SingleInstanceGuardTest, ALockFileMadeUnderAnyUmaskIsTheOwnersToOpenAgain)
{
    worker.run([&] {
        const mode_t saved = ::umask(0277);
        const hx::ErrorID taken = guard(STARTED_AS_SERVICE)->tryEnforceMyRightToLife({});
        ::umask(saved);
        ASSERT_EQ(taken, hx::NoError);
        struct stat facts {};
        ASSERT_EQ(::stat(lockPath(STARTED_AS_SERVICE).c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0600u);
    });
}

// A lock that cannot be had for another reason than another holder says why; a held one does not.
TEST_F(SingleInstanceGuardTest, ALockThatCannotBeMadeIsToldApartFromAHeldOne)
{
    worker.run([&] {
        auto first = guard(STARTED_BY_USER_AS_INTERACTIVE);
        ASSERT_EQ(first->tryEnforceMyRightToLife({}), hx::NoError);
        EXPECT_EQ(first->lockProblem(), "");
        auto second = guard(STARTED_BY_USER_AS_INTERACTIVE);
        EXPECT_EQ(second->tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
        EXPECT_EQ(second->lockProblem(), "") << "held by the first";

        ASSERT_EQ(::mkdir(lockPath(STARTED_AS_SERVICE).c_str(), 0700), 0);
        auto unopenable = guard(STARTED_AS_SERVICE);
        EXPECT_EQ(unopenable->tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
        EXPECT_EQ(unopenable->lockProblem(),
                  "the lock file in " + Guard::lockFolder() + " cannot be opened: " + std::strerror(EISDIR));
        ASSERT_EQ(::rmdir(lockPath(STARTED_AS_SERVICE).c_str()), 0);
        EXPECT_EQ(unopenable->tryEnforceMyRightToLife({}), hx::NoError);
        EXPECT_EQ(unopenable->lockProblem(), "") << "a later try that succeeds forgets the problem";

        test_support::TempFolder other;
        test_support::writeFile(other / "melko-locks", "");
        ::setenv("XDG_RUNTIME_DIR", other.path().c_str(), 1);
        auto folderless = guard(STARTED_BY_USER_AS_INTERACTIVE);
        EXPECT_EQ(folderless->tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
        EXPECT_EQ(folderless->lockProblem(), "no private lock folder: " + (other / "melko-locks") + " is not a folder");
    });
}

// The folder comes from the environment, and the problem goes into the log and onto the terminal:
// a line end or a terminal control in its name must not start a line of its own there.
TEST_F(SingleInstanceGuardTest, ALockProblemNamesItsFolderEscaped)
{
    worker.run([&] {
        const std::string odd = runtime / "line\nend\x1b[2J";
        ASSERT_EQ(::mkdir(odd.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", odd.c_str(), 1);
        ASSERT_EQ(::mkdir(lockPath(STARTED_AS_SERVICE).c_str(), 0700), 0);
        auto unopenable = guard(STARTED_AS_SERVICE);
        EXPECT_EQ(unopenable->tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
        EXPECT_EQ(unopenable->lockProblem(), "the lock file in " + runtime.path() +
                                                 "/line\\nend\\x1b[2J/melko-locks cannot be opened: " +
                                                 std::strerror(EISDIR));
    });
}

// A start under a umask that takes the owner's own bits (277) left its lock file 0400, and every
// later start, which opened it for writing, was refused its lock, and a look saw a held one free.
// Root opens any file, so the lock file is met as nobody.
TEST(SingleInstanceGuardLeftFiles, ALockFileLeftReadOnlyIsTakenAndSeenHeld)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    test_support::TempFolder folder;
    const std::string runtime = folder / "run";
    const std::string locks = runtime + "/melko-locks";
    const std::string file = locks + "/" + Guard::lockFileName(0, cProduct, STARTED_AS_SERVICE);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    for (const std::string& own : {runtime, locks}) {
        ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(own, test_support::cNobody, 0700));
    }
    test_support::writeFile(file, "");
    ASSERT_EQ(::chown(file.c_str(), test_support::cNobody, test_support::cNobody), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
    EXPECT_EQ(test_support::rerunTestProgram("SingleInstanceGuardAsNobody.TakesTheLockFileLeftReadOnly",
                                             {{"MELKO_CHILD_RUNTIME", runtime}}),
              0);
    EXPECT_EQ(test_support::modeOf(file), 0600u);
}

// The child of the test above, as nobody in his runtime folder.
TEST(SingleInstanceGuardAsNobody, TakesTheLockFileLeftReadOnly)
{
    const char* runtime = std::getenv("MELKO_CHILD_RUNTIME");
    if (!runtime)
        GTEST_SKIP() << "played by a second process of ALockFileLeftReadOnlyIsTakenAndSeenHeld";
    ASSERT_TRUE(test_support::becomeNobody());
    test_support::EnvGuard runtimeVariable("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    test_support::Worker worker("guard");
    worker.run([&] {
        Guard holder(hx::threading::SessionId0, cProduct, STARTED_AS_SERVICE);
        EXPECT_EQ(holder.tryEnforceMyRightToLife({}), hx::NoError);
        EXPECT_EQ(holder.lockProblem(), "");
        EXPECT_TRUE(Guard::isProcessRunning(hx::threading::SessionId0, cProduct, STARTED_AS_SERVICE));
        Guard second(hx::threading::SessionId0, cProduct, STARTED_AS_SERVICE);
        EXPECT_EQ(second.tryEnforceMyRightToLife({}), hx::hx_ApplicationAlreadyRunning);
        EXPECT_EQ(second.lockProblem(), "") << "held by the first";
    });
}

// The guard's view of a machine it shares: a runtime folder others may enter, a shared
// temporary folder (sticky and open to all, like /tmp) and a home of the user's own.
class SharedMachineGuardTest : public SingleInstanceGuardTest {
protected:
    SharedMachineGuardTest()
    {
        ::chmod(shared.path().c_str(), 01777);
        ::setenv("TMPDIR", shared.path().c_str(), 1);
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
    }
    std::string sharedFolder() const { return shared / ("melko-" + std::to_string(::geteuid())); }

    test_support::EnvGuard tmpVariable{"TMPDIR"};
    test_support::EnvGuard homeVariable{"HOME"};
    test_support::EnvGuard cacheVariable{"XDG_CACHE_HOME"};
    test_support::TempFolder shared;
    test_support::TempFolder home;
};

TEST_F(SharedMachineGuardTest, ARuntimeFolderOthersMayEnterIsNotUsed)
{
    ::chmod(runtime.path().c_str(), 0755);
    EXPECT_EQ(Guard::lockFolder(), sharedFolder() + "/melko-locks");
    EXPECT_EQ(test_support::modeOf(sharedFolder()), 0700u);
    ::chmod(runtime.path().c_str(), 0700);
    EXPECT_EQ(Guard::lockFolder(), runtime / "melko-locks");
}

// A runtime folder of the user's own that this process cannot write (read-only, full or closed
// to it) is passed over like an unsafe one. Root may write anywhere, so a child process checks it
// as another user.
TEST_F(SharedMachineGuardTest, ARuntimeFolderThatCannotBeWrittenIsNotUsed)
{
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chown(runtime.path().c_str(), user, static_cast<gid_t>(-1)), 0);
    ::chmod(runtime.path().c_str(), 0500);
    const std::string expected = shared / ("melko-" + std::to_string(user)) + "/melko-locks";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() != user && ::seteuid(user) != 0)
            ::_exit(2);
        const std::string folder = Guard::lockFolder();
        const int file = ::open((folder + "/probe").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ::_exit(folder == expected && file >= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(test_support::existsNoFollow(expected + "/probe"));
    ::chmod(runtime.path().c_str(), 0700);
}

// Another user's folder, or one open to others, under the shared name is said in the log and
// left alone; the guard works from a private folder of the user's own.
TEST_F(SharedMachineGuardTest, APlantedSharedFolderIsLoggedAndAvoided)
{
    ::chmod(runtime.path().c_str(), 0755);
    struct Case {
        uid_t owner;
        mode_t mode;
        const char* said;
    };
    for (const Case& c : {Case{65534, 0700, "belongs to another user"}, Case{::geteuid(), 0777, "is open to others"}}) {
        ASSERT_EQ(::mkdir(sharedFolder().c_str(), c.mode), 0);
        ::chmod(sharedFolder().c_str(), c.mode);
        if (::chown(sharedFolder().c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
            ::rmdir(sharedFolder().c_str());
            continue; // only root can give a folder away
        }
        std::string text;
        {
            test_support::ConsoleLog log(hx::LogError);
            worker.run([&] {
                EXPECT_EQ(Guard::lockFolder(), home / ".cache/melko-runtime/melko-locks") << c.said;
                EXPECT_EQ(guard(STARTED_BY_USER_AS_INTERACTIVE)->tryEnforceMyRightToLife({}), hx::NoError) << c.said;
            });
            text = log.take();
        }
        EXPECT_NE(text.find(sharedFolder() + " " + c.said + "; using " + home.path() + "/.cache/melko-runtime instead"),
                  std::string::npos)
            << text;
        EXPECT_EQ(test_support::modeOf(home / ".cache/melko-runtime"), 0700u);
        EXPECT_EQ(::rmdir(sharedFolder().c_str()), 0) << "the planted folder is left as it was";
    }
}

// A folder of the system's temporary folder that the case has the product make there, removed
// at the end unless it was there before; a folder another process has put something in since
// stays.
class MadeInTheSystemsTemporaryFolder {
public:
    explicit MadeInTheSystemsTemporaryFolder(std::vector<std::string> fromTheTop)
        : mFolders(std::move(fromTheTop)), mWasThere(test_support::existsNoFollow(mFolders.front()))
    {
    }
    ~MadeInTheSystemsTemporaryFolder()
    {
        if (mWasThere)
            return;
        for (auto folder = mFolders.rbegin(); folder != mFolders.rend(); ++folder)
            ::rmdir(folder->c_str());
    }
    MadeInTheSystemsTemporaryFolder(const MadeInTheSystemsTemporaryFolder&) = delete;
    MadeInTheSystemsTemporaryFolder& operator=(const MadeInTheSystemsTemporaryFolder&) = delete;

private:
    const std::vector<std::string> mFolders;
    const bool mWasThere;
};

// "su" without "-" and "sudo -E" hand on another user's TMPDIR and XDG_RUNTIME_DIR: whoever owns
// the folder or one on its way may rename the runtime folder away, and a second client of the same
// mode would then find no lock held. Neither is taken; the locks stay in folders of root's or the
// user's own.
TEST_F(SharedMachineGuardTest, ATemporaryOrRuntimeFolderAnotherUserMayChangeIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    test_support::TempFolder others;
    const std::string his = others / "his", belowHis = others / "his/own";
    ASSERT_EQ(::mkdir(his.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(belowHis.c_str(), 0700), 0);
    ASSERT_TRUE(test_support::handFolderTo(his, 65534, 0755));
    const std::string uid = std::to_string(::geteuid());
    const MadeInTheSystemsTemporaryFolder systemLocks({"/tmp/melko-" + uid, "/tmp/melko-" + uid + "/melko-locks"});
    ::chmod(runtime.path().c_str(), 0755); // refused, so that the temporary folder is asked
    for (const std::string& folder : {his, belowHis}) {
        SCOPED_TRACE("TMPDIR " + folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
        EXPECT_EQ(Guard::lockFolder(), "/tmp/melko-" + uid + "/melko-locks");
        EXPECT_FALSE(test_support::existsNoFollow(folder + "/melko-" + uid));
    }
    ::setenv("TMPDIR", shared.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", belowHis.c_str(), 1);
    EXPECT_EQ(Guard::lockFolder(), sharedFolder() + "/melko-locks") << "XDG_RUNTIME_DIR below another user's folder";
    EXPECT_FALSE(test_support::existsNoFollow(belowHis + "/melko-locks"));
}

} // namespace
