#include "LibraryLifetime.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "log/Manipulators.h"
#include "log/QtMessageLog.h"
#include "support/ConsoleLog.h"
#include "threading/LoginSessions.h"
#include "time/TestClock.h"
#include "unix/basic_service_unix.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <unistd.h>

using namespace hx;
using test_support::ConsoleLog;

namespace {

template <class Manipulator> std::string written(Manipulator manipulator)
{
    std::ostringstream os;
    manipulator(os);
    return os.str();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The summary's duration counts whole seconds of the process clock: frozen, it moves only by
// the test's own advance, so that a slow run cannot add a second.
class SummarizeLoggingTest : public ::testing::Test {
protected:
    SummarizeLoggingTest() { time::test_clock::freeze(true); }
    ~SummarizeLoggingTest() override { time::test_clock::freeze(false); }
};

} // namespace

TEST(AddPrefixTest, PrefixesEveryLineThatHasText)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"one", ">one"},
        {"one\ntwo\n", ">one\n>two\n"},
        {"one\n\ntwo", ">one\n\n>two"},
        {"bell\athen\n", ">bell\a>then\n"},
        {"\n", ">\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addPrefix(c.text, ">"), c.expected) << c.text;
}

TEST(AddPrefixTest, CurrentTabsAreTheThreadsIndentation)
{
    FullLog::incTab(1);
    const std::string text = addCurrentTabs("a\nb");
    FullLog::incTab(-1);
    EXPECT_EQ(text, "    a\n    b");
    EXPECT_EQ(addCurrentTabs("a\nb"), "a\nb");
}

TEST(ManipulatorsTest, LastErrorIsAnIndentedLineOfErrno)
{
    errno = EACCES;
    EXPECT_EQ(written(lastError), "\n    os error: 13, no description available.");
    errno = ECONNREFUSED;
    EXPECT_EQ(written(lastSockError), "\n    os error: " + std::to_string(ECONNREFUSED) + ", no description available.");
    EXPECT_EQ(written(tab), ""); // the indentation is back
}

TEST(ManipulatorsTest, ProcessorsProcessesAndModules)
{
    EXPECT_EQ(written(numberProzessors), "existing processors: " + std::to_string(sysconf(_SC_NPROCESSORS_CONF)) +
                                             ", active processors: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    FullLog::incTab(1);
    const std::string processes = written(currentProcesses);
    const std::string modules = written(currentModules);
    FullLog::incTab(-1);
    EXPECT_TRUE(contains(processes, "\n    process: " + std::to_string(getpid()) + ", appName: ") ||
                processes.find("    process: " + std::to_string(getpid()) + ", appName: ") == 0)
        << processes;
    EXPECT_EQ(modules, "    currentModules(...) for this platform not yet implemented..\n");
    EXPECT_EQ(written(currentHardware), "");
}

TEST(ManipulatorsTest, ModuleVersionOfTheRunningProgram)
{
    io::Path::Init();
    const std::string version = io::getModuleVersion(io::getProcessPathWithName());
    EXPECT_EQ(written(moduleVersion), "0.0.0." + std::to_string(std::stoul(version)) + " (macOsX)");
}

TEST_F(SummarizeLoggingTest, BeforeLoggingStarts)
{
    ASSERT_FALSE(FullLog::isStarted());
    EXPECT_EQ(written(summarizeLogging), "FullLog object is not initialzed!\n");
}

TEST_F(SummarizeLoggingTest, CountsPerLevel)
{
    ConsoleLog log(31);
    FullLog(LogError) << "an error\n";
    FullLog(LogWarning) << "a warning\n";
    FullLog(LogInfo) << "an info\n";
    FullLog(LogVerbose) << "too verbose for 31\n";
    const std::string summary = written(summarizeLogging);
    std::ostringstream expected;
    const std::string rule(58, '=');
    expected << "\n"
             << rule << "\n  log duration: 0 seconds\n"
             << "  exceptions  : " << FullLog::NumberExceptions() << "\n"
             << "  errors      : " << FullLog::NumberErrors() << "\n"
             << "  warnings    : " << FullLog::NumberWarnings() << "\n"
             << "  profiles    : " << FullLog::NumberProfiles() << "\n"
             << "  infos       : " << FullLog::NumberInfos() << "\n"
             << rule << "\n";
    EXPECT_EQ(summary, expected.str());
    EXPECT_GE(FullLog::NumberErrors(), 1);
    EXPECT_GE(FullLog::NumberInfos(), 1);
}

// The duration is the time that passed, however the wall clock was set meanwhile (a time
// server's correction, a person's setting, an hour set back): it follows the process clock.
TEST_F(SummarizeLoggingTest, DurationIsTheTimeThatPassed)
{
    ConsoleLog log(31);
    time::test_clock::advance(90ull * 1000 * 1000);
    EXPECT_NE(written(summarizeLogging).find("\n  log duration: 90 seconds\n"), std::string::npos)
        << written(summarizeLogging);
}

TEST(QtMessageLogTest, OnlyCriticalAndFatalMessagesReachTheLog)
{
    ConsoleLog log(1);
    QtMessageHandler previous = qInstallMessageHandler(logQtMessage);
    qWarning("a quiet warning");
    qDebug("a debug line");
    qCritical("a critical \xc3\xa4 message");
    qInstallMessageHandler(previous);
    const std::string text = log.take();
    EXPECT_FALSE(contains(text, "quiet warning"));
    EXPECT_FALSE(contains(text, "debug line"));
    const size_t message = text.find(": Qt: a critical \xc3\xa4 message\n");
    ASSERT_NE(message, std::string::npos) << text;
    const size_t lineStart = text.rfind('\n', message) + 1;
    EXPECT_EQ(text.substr(lineStart, 9), "LogError:"); // an error record without site prefix
}

TEST(StartBannerTest, NamesSoftwareHardwareAndRights)
{
    ResetTiming(START_UP, "");
    ConsoleLog log(4);
    const std::string text = log.take();
    EXPECT_TRUE(contains(text, "libs/manager/src/manager(158): P-T: $")) << text;
    EXPECT_TRUE(contains(text, std::string(85, '=') + "\n           support client runtime library started\n" +
                                   "           build: " + io::getModuleVersion(io::getProcessPathWithName()) +
                                   " (release)\n"))
        << text;
    const std::string software = "## Software: ##\n    " + basic_service::getOSDisplayString() + "\n    " +
                                 basic_service::getDefaultBrowserDisplayString() + "\n## Hardware: ## \n\n";
    EXPECT_TRUE(contains(text, software)) << text;
    const std::string user = std::string("## User: ##\n    running NOT as service\n    ") +
                             (threading::isElevated() ? "running elevated" : "running NOT elevated") + "\n    \n";
    EXPECT_TRUE(contains(text, user)) << text;
    EXPECT_TRUE(contains(text, std::string(85, '=') + "\n\n\n"));

    const auto marks = DumpTimingAsKeyValue(START_UP, "");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].first.find("hx::InitializeManager (Line 146) (tid: $"), 0u) << marks[0].first;
}
