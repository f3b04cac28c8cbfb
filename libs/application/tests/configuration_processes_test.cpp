// Two processes over one shared root: the first switches logging into a file on and changes a
// remote host setting; the next process started logs into its file and sees the setting. The
// test runs this program again for each process.
#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"
#include "log/FullLog.h"
#include "support/ConfigurationRig.h"
#include "support/TestProgramRerun.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <string>

using test_support::ConfigurationRig;
using test_support::ConfigurationSetup;

namespace {

const char* const cChildRole = "MELKO_CONFIGURATION_CHILD";

// Runs this test program as the child of the role; its exit code, -1 when it did not end in time.
int runChild(const std::string& role, const std::string& sharedRoot)
{
    return test_support::rerunTestProgram("ConfigurationChild.PlaysItsRole",
                                          {{cChildRole, role}, {"MELKO_SHARED_ROOT", sharedRoot}});
}

std::string logFileIn(const std::string& folder)
{
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind("log ", 0) == 0)
                found = folder + "/" + entry->d_name;
        closedir(dir);
    }
    return found;
}

TEST(ConfigurationProcesses, LoggingSwitchedOnByOneProcessTakesEffectInTheNext)
{
    if (std::getenv(cChildRole))
        GTEST_SKIP() << "runs in the parent only";
    test_support::TempFolder shared;
    ASSERT_EQ(runChild("log", shared.path()), 0);
    EXPECT_EQ(logFileIn(shared / "quvenal/melko/Logging"), "") << "logging is off at first";
    ASSERT_EQ(runChild("enable", shared.path()), 0);
    ASSERT_EQ(runChild("log", shared.path()), 0);
    const std::string logFile = logFileIn(shared / "quvenal/melko/Logging");
    ASSERT_NE(logFile, "");
    EXPECT_NE(test_support::readFile(logFile).find("the next process logs"), std::string::npos);
}

TEST(ConfigurationChild, PlaysItsRole)
{
    const char* role = std::getenv(cChildRole);
    if (!role)
        GTEST_SKIP() << "runs as a child only";
    const std::string sharedRoot = std::getenv("MELKO_SHARED_ROOT");
    if (std::string(role) == "enable") {
        ConfigurationRig rig(sharedRoot);
        rig.create({3, melko::remoteHost, quvenal::UndefinedUsagemode, ""});
        rig.run([&] {
            rig.config().setEnableLoggingOutputInFile(true);
            rig.config().setAllowRemoteAccess(false);
        });
        rig.drop();
        return;
    }
    hx::commandLineInterface::globalInstance("--other 1");
    ASSERT_EQ(hx::InitializeManager(), hx::NoError);
    hx::FullLog(hx::LogError) << "the next process logs" << std::endl;
    const bool logging = hx::FullLog::IsToFile();
    ASSERT_EQ(hx::ReleaseManager(), hx::NoError);
    ConfigurationRig rig(sharedRoot);
    rig.create({3, melko::guest, quvenal::UndefinedUsagemode, ""});
    rig.run([&] { EXPECT_EQ(rig.config().getAllowRemoteAccess(), !logging) << "both come from the other process"; });
}

} // namespace
