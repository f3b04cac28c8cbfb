// The client test programs write their settings, data and caches into a home of their own, not
// into the home of whoever runs them.

#include "io/Path.h"

#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// HOME as the program was started with it, from the environment the kernel handed over
// (setenv does not change that copy); empty when it named none.
std::string startingHome()
{
    std::ifstream environ("/proc/self/environ", std::ios::binary);
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (entry.rfind("HOME=", 0) == 0)
            return entry.substr(5);
    return {};
}

bool isBelow(const std::string& path, const std::string& folder)
{
    return !folder.empty() && (path == folder || path.rfind(folder + "/", 0) == 0);
}

} // namespace

TEST(TestProgramHome, TheClientsFoldersLieOutsideTheRunnersHome)
{
    const passwd* user = ::getpwuid(::getuid());
    const std::vector<std::string> runners = {startingHome(), user ? user->pw_dir : ""};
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
