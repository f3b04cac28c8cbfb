// The client test programs write their settings, data and caches into a home of their own, not
// into the home of whoever runs them, and the homes of their death tests' children go with them.

#include "io/Path.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"

#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A variable as the program was started with it, from the environment the kernel handed over
// (setenv does not change that copy); empty when it named none.
std::string startingValue(const std::string& variable)
{
    std::ifstream environ("/proc/self/environ", std::ios::binary);
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (entry.rfind(variable + "=", 0) == 0)
            return entry.substr(variable.size() + 1);
    return {};
}

const char* const cRecordVariable = "MELKO_TEST_PROGRAM_HOME_RECORD";

// In a death test's child: writes the child's home into the record, then ends as a crash or
// _exit does, without removing anything.
[[noreturn]] void recordHomeAndEnd(const std::string& record, bool killed)
{
    test_support::writeFile(record, std::getenv("HOME"));
    if (killed)
        ::raise(SIGKILL);
    ::_exit(0);
}

bool isBelow(const std::string& path, const std::string& folder)
{
    return !folder.empty() && (path == folder || path.rfind(folder + "/", 0) == 0);
}

} // namespace

TEST(TestProgramHome, TheClientsFoldersLieOutsideTheRunnersHome)
{
    const passwd* user = ::getpwuid(::getuid());
    const std::vector<std::string> runners = {startingValue("HOME"), user ? user->pw_dir : ""};
    const std::vector<std::string> folders = {
        hx::io::homeFolder(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString()};
    for (const std::string& folder : folders) {
        EXPECT_FALSE(folder.empty());
        for (const std::string& runner : runners)
            EXPECT_FALSE(isBelow(folder, runner)) << folder << " lies in the runner's home " << runner;
    }
}

// Where the runner named no runtime folder, the client's locks and IPC sockets and Qt's runtime
// folder lie in the program's home, and not in folders of /tmp that outlive it.
TEST(TestProgramHome, WithoutARuntimeFolderNamedTheProgramsLiesInItsHome)
{
    if (!startingValue("XDG_RUNTIME_DIR").empty())
        GTEST_SKIP() << "the runner named a runtime folder";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(runtime && isBelow(runtime, hx::io::homeFolder())) << (runtime ? runtime : "none");
    const std::string qts = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    EXPECT_TRUE(isBelow(qts, hx::io::homeFolder())) << qts;
}

// A death test's child is this program run again, with a private home of its own, and the ends
// of such children remove nothing: the homes go when the program that ran the death tests ends.
TEST(TestProgramHome, TheHomesOfDeathTestChildrenThatEndAtOnceGoWithTheirParent)
{
    const test_support::TempFolder record;
    ASSERT_EQ(test_support::rerunTestProgram("TestProgramHomeChild.EndsItsDeathTestsChildrenAtOnce",
                                             {{cRecordVariable, record.path()}}),
              0);
    for (const char* end : {"exited", "killed"}) {
        const std::string home = test_support::readFile(record / end);
        ASSERT_FALSE(home.empty()) << end;
        EXPECT_FALSE(test_support::existsNoFollow(home)) << "the child that " << end << " left " << home;
    }
}

TEST(TestProgramHomeChild, EndsItsDeathTestsChildrenAtOnce)
{
    const char* record = std::getenv(cRecordVariable);
    if (!record)
        GTEST_SKIP() << "played by a second process of TestProgramHome";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(recordHomeAndEnd(std::string(record) + "/exited", false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(recordHomeAndEnd(std::string(record) + "/killed", true), ::testing::KilledBySignal(SIGKILL), "");
}
