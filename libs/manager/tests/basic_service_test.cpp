#include "ErrorID.h"
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/FaultShim.h"
#include "support/Nobody.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "threading/Threads.h"
#include "unix/CrashSignalStack.h"
#include "unix/basic_service_unix.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <netdb.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace hx;
using test_support::ConsoleLog;
using test_support::TempFolder;
using test_support::readFile;

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

const char* const kDebianRelease = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                   "NAME=\"Debian GNU/Linux\"\n"
                                   "VERSION_ID=\"12\"\n"
                                   "ID=debian\n";

} // namespace

TEST(OsDisplayStringTest, DistributionAndKernelNumbers)
{
    const struct {
        std::string osRelease;
        std::string kernel;
        std::string expected;
    } cases[] = {
        {kDebianRelease, "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm), kernel 6.1.0"},
        {"NAME='Plain \\'Linux\\''\n", "5.10", "Plain 'Linux', kernel 5.10.0"},
        {"# only a comment\n", "", "Linux, kernel 0.0.0"},
        {"", "not a version", "Linux, kernel 0.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basic_service::osDisplayString(c.osRelease, c.kernel), c.expected) << c.osRelease;

    const std::string longName = "PRETTY_NAME=" + std::string(400, 'n') + "\n";
    EXPECT_EQ(basic_service::osDisplayString(longName, "6.1.0"), std::string(255, 'n'));
    EXPECT_EQ(basic_service::getOSDisplayString().find(", kernel "), basic_service::getOSDisplayString().rfind(", kernel "));
}

TEST(HostAndUserTest, ShortHostNameAndUserDatabase)
{
    EXPECT_EQ(basic_service::shortHostName("build.example.org"), "build");
    EXPECT_EQ(basic_service::shortHostName("plain"), "plain");
    EXPECT_EQ(basic_service::shortHostName(""), "");
    EXPECT_EQ(basic_service::GetHostName().find('.'), std::string::npos);
    EXPECT_FALSE(basic_service::GetHostName().empty());

    const passwd* entry = getpwuid(getuid());
    EXPECT_EQ(basic_service::GetUserName(), entry ? entry->pw_name : "");
}

TEST(HostAndUserTest, FirstIPv4AddressOfLoopbackNames)
{
    EXPECT_EQ(basic_service::firstIPv4Address("localhost"), "127.0.0.1");
    EXPECT_EQ(basic_service::firstIPv4Address("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(basic_service::firstIPv4Address(""), "");
}

TEST(ResolveDNSNameTest, NumericAndLoopbackNames)
{
    // the longest numeric forms do not fit the 32 bytes an address text was once given
    const char* const longIPv6 = "1111:2222:3333:4444:5555:6666:7777:8888";
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1", "127.0.0.1"}, {"::1", "::1"}, {longIPv6, longIPv6}};
    for (const auto& [name, address] : cases) {
        std::string out = "unchanged";
        EXPECT_TRUE(basic_service::ResolveDNSName(name, out));
        EXPECT_EQ(out, address);
    }
    std::string local;
    ASSERT_TRUE(basic_service::ResolveDNSName("localhost", local));
    EXPECT_TRUE(local == "127.0.0.1" || local == "::1") << local;
}

TEST(ResolveDNSNameTest, FailureKeepsTheTextAndLogsTheResolverError)
{
    ConsoleLog log(4);
    std::string out = "unchanged";
    EXPECT_FALSE(basic_service::ResolveDNSName("", out));
    EXPECT_EQ(out, "unchanged");
    const std::string text = log.take();
    EXPECT_TRUE(contains(text, "libs/manager/src/unix/basic_service_unix(")) << text;
    EXPECT_TRUE(contains(text, ": [ConnectionInfoLog] error resolving  err=" + std::to_string(EAI_NONAME) + "\n"))
        << text;
}

TEST(FixedAnswersTest, WhatThisPlatformCannotDo)
{
    ConsoleLog log(1);
    EXPECT_EQ(basic_service::LogOffUser(), sl_GeneralException);
    EXPECT_EQ(basic_service::LockSession(), sl_GeneralException);
    EXPECT_FALSE(basic_service::LoadClipboardWithString("text"));
    EXPECT_FALSE(basic_service::LoadClipboardWithUtf8String("text"));
    EXPECT_EQ(basic_service::VersionMajor(), 0);
    EXPECT_EQ(basic_service::VersionMinor(), 0);
    std::string window = "before";
    basic_service::GetWindowText(1, window);
    EXPECT_EQ(window, "unknown");
    EXPECT_EQ(basic_service::expandEnvironmentStrings("%HOME% $HOME"), "%HOME% $HOME");
    EXPECT_EQ(basic_service::GetLocaleName(), "en-US");
    EXPECT_EQ(basic_service::IsVistaElevated(), geteuid() == 0);
    EXPECT_TRUE(basic_service::IsUnix() && basic_service::IsLinux() && !basic_service::IsWindows());

    const std::string text = log.take();
    EXPECT_TRUE(contains(text, "libs/manager/src/unix/basic_service_unix(")) << text;
    EXPECT_TRUE(contains(text, ": TODO: LoadClipbaordWithUtf8String, implement me!\n")) << text;
    EXPECT_TRUE(contains(text, ": VersionMajor not implemented on OSX\n")) << text;
    EXPECT_TRUE(contains(text, ": VersionMinor not implmeneted on OSX\n")) << text;
}

TEST(VersionInformationTest, PlatformWordAndLeadingNumber)
{
    const std::pair<const char*, unsigned> numbers[] = {{"15.0.0.0", 15}, {"7", 7}, {"", 0}, {"v2", 0}};
    for (const auto& [text, number] : numbers)
        EXPECT_EQ(basic_service::leadingNumber(text), number) << text;

    std::string name;
    unsigned major = 9, minor = 9, build = 9, revision = 9;
    EXPECT_TRUE(basic_service::LoadVersionInformationByName(name, major, minor, build, revision, "any"));
    EXPECT_EQ(name, "macOsX");
    EXPECT_EQ(major + minor + build, 0u);
    EXPECT_EQ(revision, 15u); // the product's version is 15.0.0.0
}

// The crash report runs in a child process, which ends by abort.
class CrashHandlerTest : public testing::Test {
protected:
    static void crash(const char* home, int signal)
    {
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        basic_service::InstallCrashHandler();
        raise(signal);
    }
    TempFolder home;
};

TEST_F(CrashHandlerTest, WritesTheCrashInfoFileIntoHome)
{
    // Longer than the new report, which must not end in what is left of it.
    test_support::writeFile(home / "quv_crash_info.txt", std::string(65536, '-') + "an old report that is replaced");
    EXPECT_EXIT(crash(home.path().c_str(), SIGSEGV), testing::KilledBySignal(SIGABRT), "Killed by signal SIGSEGV\n");
    const std::string report = readFile(home / "quv_crash_info.txt");
    EXPECT_EQ(report.find("Crash log, PID: "), 0u) << report;
    EXPECT_TRUE(contains(report, ", CAUSE: SIGSEGV\nReadable stack size: ")) << report;
    EXPECT_TRUE(contains(report, " (max=1024)\nBacktrace:\n  ")) << report;
    EXPECT_TRUE(contains(report, "\nCurrent thread: sysid:0x")) << report;
    EXPECT_EQ(report.substr(report.size() - 2), "\n\n");
    EXPECT_FALSE(contains(report, "old report"));
}

// Each crash writes the report anew. Under a umask that takes the owner's own bits it was made
// 0400, and a user who is no root got no report of any later crash; nor does he after a report
// an earlier crash left so.
TEST_F(CrashHandlerTest, EveryCrashOfAUserWhoIsNoRootIsReportedWhateverTheUmask)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    ASSERT_TRUE(test_support::handFolderTo(home.path(), test_support::cNobody, 0700));
    const std::string report = home / "quv_crash_info.txt";
    for (const bool leftReadOnly : {false, true}) {
        SCOPED_TRACE(leftReadOnly ? "after a report left read-only" : "the first report");
        if (leftReadOnly) {
            test_support::writeFile(report, "an old report");
            ASSERT_EQ(::chown(report.c_str(), test_support::cNobody, test_support::cNobody), 0);
            ASSERT_EQ(::chmod(report.c_str(), 0400), 0);
        }
        EXPECT_EXIT(
            {
                if (!test_support::becomeNobody())
                    std::_Exit(3);
                ::umask(0277);
                crash(home.path().c_str(), SIGSEGV);
            },
            testing::KilledBySignal(SIGABRT), "Killed by signal SIGSEGV\n");
        const std::string written = readFile(report);
        EXPECT_EQ(written.find("Crash log, PID: "), 0u) << written;
        EXPECT_EQ(test_support::modeOf(report), 0600u);
    }
}

TEST_F(CrashHandlerTest, WithoutHomeTheReportGoesToTheStandardError)
{
    EXPECT_EXIT(crash(nullptr, SIGBUS), testing::KilledBySignal(SIGABRT),
                "Killed by signal SIGBUS\nReadable stack size: .*Backtrace:\n.*Current thread: ");
    EXPECT_EXIT(crash((home / "missing").c_str(), SIGSEGV), testing::KilledBySignal(SIGABRT),
                "Could not create the crash info file\nCrash log, PID: [0-9]+, CAUSE: SIGSEGV\n");
}

// A pipe at the report's name, read or not, is no report file: the crash ends as without one,
// its report on the standard error, and the pipe stays. The alarm ends a crash that hangs.
TEST_F(CrashHandlerTest, APipeAtTheReportsNameGetsNoReportAndHoldsNoCrash)
{
    const std::string pipe = home / "quv_crash_info.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const bool someoneReads : {false, true}) {
        SCOPED_TRACE(someoneReads ? "a pipe held open for reading" : "a pipe nobody reads");
        const int reader = someoneReads ? ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        EXPECT_EXIT(
            {
                alarm(10);
                crash(home.path().c_str(), SIGSEGV);
            },
            testing::KilledBySignal(SIGABRT),
            "Killed by signal SIGSEGV\nCould not create the crash info file\nCrash log, PID: [0-9]+, CAUSE: SIGSEGV\n");
        if (reader >= 0)
            ::close(reader);
        struct stat kept {};
        EXPECT_TRUE(::lstat(pipe.c_str(), &kept) == 0 && S_ISFIFO(kept.st_mode));
    }
}

// A link at the report's name is not followed: the file it points to keeps its bytes (the
// report's open would cut it short), and the report goes to the standard error.
TEST_F(CrashHandlerTest, ALinkAtTheReportsNameLeavesItsTargetAlone)
{
    const TempFolder elsewhere;
    const std::string target = elsewhere / "kept.txt";
    test_support::writeFile(target, "the person's own bytes");
    ASSERT_EQ(::symlink(target.c_str(), (home / "quv_crash_info.txt").c_str()), 0);
    EXPECT_EXIT(crash(home.path().c_str(), SIGSEGV), testing::KilledBySignal(SIGABRT),
                "Killed by signal SIGSEGV\nCould not create the crash info file\nCrash log, PID: [0-9]+, CAUSE: SIGSEGV\n");
    EXPECT_EQ(readFile(target), "the person's own bytes");
}

// A disk that fills up (or a quota that is reached) while the report is written took its
// cause with it: the open had worked, so nothing went to the standard error either. What the
// file could not take goes there whole, whether the first write failed or a later one, in the
// report's head or in its backtrace, and also when a failing disk refused one write alone. A
// write that a signal interrupted is made again: the file takes the report whole.
TEST_F(CrashHandlerTest, AReportTheDiskCannotTakeGoesToTheStandardError)
{
    const struct {
        const char* error;
        int firstFailingWrite;
        int failingWrites; // 0: all from the first on
        bool fileWhole;
    } cases[] = {{"ENOSPC", 1, 0, false}, {"EDQUOT", 4, 0, false}, {"ENOSPC", 8, 0, false},
                 {"EIO", 12, 1, false},   {"EINTR", 3, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.error) + " from write " + std::to_string(c.firstFailingWrite));
        std::filesystem::remove(home / "quv_crash_info.txt");
        const test_support::FaultShim shim(
            {"write", c.firstFailingWrite, c.failingWrites, c.error, -1, "quv_crash_info.txt"});
        std::map<std::string, std::string> environment = shim.environment();
        environment["MELKO_CHILD_CRASH_HOME"] = home.path();
        if (c.fileWhole)
            environment["MELKO_CHILD_CRASH_FILE_WHOLE"] = "1";
        EXPECT_EQ(test_support::rerunTestProgram("CrashOnAFullDisk.ReportsOnTheStandardError", environment), 0);
        EXPECT_GE(shim.changedCalls(), 1);
        if (c.fileWhole) {
            EXPECT_TRUE(contains(readFile(home / "quv_crash_info.txt"), "\nCurrent thread: sysid:0x"));
        }
    }
}

// The child of the test above, whose writes of the report file fail: the report goes to the
// standard error, or nothing but the cause where the file took it whole.
TEST(CrashOnAFullDisk, ReportsOnTheStandardError)
{
    const char* home = std::getenv("MELKO_CHILD_CRASH_HOME");
    if (!home)
        GTEST_SKIP() << "played by a second process of AReportTheDiskCannotTakeGoesToTheStandardError";
    const bool fileWhole = std::getenv("MELKO_CHILD_CRASH_FILE_WHOLE") != nullptr;
    EXPECT_EXIT(
        {
            setenv("HOME", home, 1);
            basic_service::InstallCrashHandler();
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGABRT),
        fileWhole ? "^Killed by signal SIGSEGV\n$"
                  : "Killed by signal SIGSEGV\nCould not write the crash info file\nCrash log, PID: [0-9]+, CAUSE: "
                    "SIGSEGV\nReadable stack size: .*Current thread: ");
}

// A home whose report path passed 511 bytes got its report at that path cut short: the name of
// another file, which the report replaced. The report goes into the home whatever its length; a
// home whose report path the system cannot take gets none, its report going to the standard
// error, and a file at a cut name keeps what it holds either way.
TEST_F(CrashHandlerTest, AHomeOfALongPathGetsItsReportAndAFileAtACutNameIsLeftAlone)
{
    // Folders of 200 letters, each in the one before.
    std::vector<std::string> folders{home.path()};
    for (char letter = 'a'; letter <= 't'; ++letter) {
        folders.push_back(folders.back() + "/" + std::string(200, letter));
        ASSERT_EQ(::mkdir(folders.back().c_str(), 0700), 0) << folders.size();
    }
    const std::string reportName = "/quv_crash_info.txt";
    const std::string longHome = folders[3], tooLongHome = folders.back() + "/" + std::string(200, 'z');
    const std::string cutShort = (longHome + reportName).substr(0, 511);
    const std::string cutAtTheLimit = (tooLongHome + reportName).substr(0, PATH_MAX - 1);
    for (const std::string& file : {cutShort, cutAtTheLimit})
        test_support::writeFile(file, "a file of the user's own");

    EXPECT_EXIT(crash(longHome.c_str(), SIGSEGV), testing::KilledBySignal(SIGABRT), "Killed by signal SIGSEGV\n");
    EXPECT_TRUE(contains(readFile(longHome + reportName), "CAUSE: SIGSEGV"));
    EXPECT_EXIT(crash(tooLongHome.c_str(), SIGSEGV), testing::KilledBySignal(SIGABRT),
                "Could not create the crash info file\nCrash log, PID: [0-9]+, CAUSE: SIGSEGV\n");
    for (const std::string& file : {cutShort, cutAtTheLimit})
        EXPECT_EQ(readFile(file), "a file of the user's own") << file.size();
}

// The report path takes the system's whole limit and not a byte more: a home whose report path
// is one byte short of it gets its report there, and one whose path reaches it (no room for
// the closing zero) has its report on the standard error.
TEST_F(CrashHandlerTest, AReportPathAtTheSystemsLimitIsTakenAndOneByteLongerIsNot)
{
    const std::string reportName = "/quv_crash_info.txt";
    std::string parent = home.path();
    const std::size_t longest = PATH_MAX - 1 - reportName.size();
    while (longest - parent.size() > 201) {
        parent += "/" + std::string(200, 'f');
        ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0) << parent.size();
    }
    const std::string fitting = parent + "/" + std::string(longest - parent.size() - 1, 'a');
    const std::string tooLong = parent + "/" + std::string(longest - parent.size(), 'b');
    for (const std::string& folder : {fitting, tooLong})
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder.size();

    EXPECT_EXIT(crash(fitting.c_str(), SIGSEGV), testing::KilledBySignal(SIGABRT), "^Killed by signal SIGSEGV\n$");
    EXPECT_TRUE(contains(readFile(fitting + reportName), "CAUSE: SIGSEGV"));
    EXPECT_EXIT(crash(tooLong.c_str(), SIGSEGV), testing::KilledBySignal(SIGABRT),
                "Could not create the crash info file\nCrash log, PID: [0-9]+, CAUSE: SIGSEGV\n");
}

TEST_F(CrashHandlerTest, ReportGoesWhereHomePointedAtInstall)
{
    const TempFolder later;
    EXPECT_EXIT(
        {
            setenv("HOME", home.path().c_str(), 1);
            basic_service::InstallCrashHandler();
            setenv("HOME", later.path().c_str(), 1);
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGABRT), "Killed by signal SIGSEGV\n");
    EXPECT_TRUE(contains(readFile(home / "quv_crash_info.txt"), "CAUSE: SIGSEGV"));
    EXPECT_FALSE(test_support::existsNoFollow(later / "quv_crash_info.txt"));
}

namespace {

volatile int gRecursionLimit = std::numeric_limits<int>::max();

// Each level keeps a page of stack, so the thread's stack runs out quickly.
__attribute__((noinline)) int recurse(volatile char* previous, int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    frame[1] = previous ? previous[0] : 0;
    if (depth >= gRecursionLimit)
        return frame[1];
    return recurse(frame, depth + 1) + frame[2];
}

class OverflowingThread : public threading::Thread {
public:
    OverflowingThread() : Thread("Overflowing", false, false) {}
    int32_t OnBeginThread() override { return recurse(nullptr, 0); }
};

} // namespace

TEST_F(CrashHandlerTest, EveryRuntimeThreadRunsWithTheHandlersStack)
{
    class StackProbe : public threading::Thread {
    public:
        StackProbe() : Thread("StackProbe", false, false) {}
        int32_t OnBeginThread() override
        {
            stack_t current{};
            sigaltstack(nullptr, &current);
            enabled = !(current.ss_flags & SS_DISABLE);
            size = current.ss_size;
            return 0;
        }
        bool enabled = false;
        size_t size = 0;
    } probe;
    probe.Start();
    probe.Join();
    EXPECT_TRUE(probe.enabled);
    EXPECT_GE(probe.size, basic_service::CrashSignalStack::cSize);
}

TEST_F(CrashHandlerTest, StackOverflowOnAWorkerThreadIsReported)
{
    EXPECT_EXIT(
        {
            setenv("HOME", home.path().c_str(), 1);
            basic_service::InstallCrashHandler();
            OverflowingThread thread;
            thread.Start();
            thread.Join();
        },
        testing::KilledBySignal(SIGABRT), "Killed by signal SIGSEGV\n");
    const std::string report = readFile(home / "quv_crash_info.txt");
    EXPECT_TRUE(contains(report, ", CAUSE: SIGSEGV\nReadable stack size: ")) << report;
}

TEST_F(CrashHandlerTest, OtherSignalsAreIgnored)
{
    test_support::EnvGuard guard("HOME");
    setenv("HOME", home.path().c_str(), 1);
    signal_handler_callback(SIGUSR1);
    signal_handler_callback(SIGTERM);
    EXPECT_FALSE(test_support::existsNoFollow(home / "quv_crash_info.txt"));
}

TEST_F(CrashHandlerTest, BacktraceBlockOfTheCallingThread)
{
    const std::string path = home / "trace.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    basic_service::PrintBackTrace(fd);
    close(fd);
    const std::string block = readFile(path);
    EXPECT_EQ(block.find("Readable stack size: "), 0u);
    const int frames = std::stoi(block.substr(21));
    EXPECT_GT(frames, 2);
    size_t frameLines = 0;
    for (size_t at = block.find("\n  "); at != std::string::npos; at = block.find("\n  ", at + 1))
        ++frameLines;
    EXPECT_EQ(frameLines, static_cast<size_t>(frames));
    EXPECT_TRUE(contains(block, ")[0x")) << block; // "<module>(<symbol>+<offset>)[<address>]"
}
