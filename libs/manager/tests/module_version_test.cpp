#include "io/ModuleVersion.h"
#include "io/Path.h"

#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using test_support::TempFolder;
using test_support::writeFile;

namespace {

void writePlist(const std::string& path, const std::string& shortVersion, const std::string& build)
{
    writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                    "<key>CFBundleName</key><string>Tool</string>\n"
                    "<key>CFBundleShortVersionString</key><string>" +
                        shortVersion + "</string>\n<key>CFBundleVersion</key><string>" + build +
                        "</string>\n</dict></plist>\n");
}

TEST(ModuleVersion, ScriptsNameTheirVersionOnTheLastMarkerLine)
{
    TempFolder folder;
    writeFile(folder / "tool.sh", "#!/bin/sh\n#version=1.0\necho x # keep #version=2.5.1\n");
    EXPECT_EQ(hx::io::getModuleVersion(folder / "tool.sh"), "2.5.1");
    writeFile(folder / "plain.sh", "#!/bin/sh\n");
    EXPECT_EQ(hx::io::getModuleVersion(folder / "plain.sh"), "");
    EXPECT_EQ(hx::io::getModuleVersion(folder / "missing.sh"), "");
    EXPECT_EQ(hx::io::getModuleVersion("sh"), "15.0.0.0");
}

TEST(ModuleVersion, RunningProgramReportsTheBuildVersion)
{
    EXPECT_EQ(hx::io::getModuleVersion(hx::io::getProcessPathWithName()), "15.0.0.0");
}

TEST(ModuleVersion, BundlePlacesAndInformationFile)
{
    EXPECT_TRUE(hx::io::isWithinAppBundle("/Applications/X.app/Contents/MacOS/prog"));
    EXPECT_TRUE(hx::io::isWithinAppBundle("/opt/my.apps/prog"));
    EXPECT_FALSE(hx::io::isWithinAppBundle("/A.app/Contents/B.app/Contents/MacOS/prog"));
    EXPECT_FALSE(hx::io::isWithinAppBundle("/usr/bin/prog"));
    EXPECT_EQ(hx::io::findInfoPlistWithinBundle("/Applications/X.app/Contents/MacOS/prog").toStdString(),
              "/Applications/X.app/Contents/Info.plist");
    EXPECT_TRUE(hx::io::findInfoPlistWithinBundle("/opt/X.app/bin/prog").isEmpty());
    EXPECT_EQ(hx::io::getModuleVersion("/A.app/Contents/B.app/Contents/MacOS/prog"), "15.0.0.0");
}

TEST(ModuleVersion, BundleVersionIsReadFromItsInformationFileWithoutAShell)
{
    TempFolder folder;
    std::string contents = folder / "Tool.app/Contents";
    ASSERT_EQ(hx::io::CreatePath(contents + "/MacOS", false), hx::NoError);
    writePlist(contents + "/Info.plist", "3.2", "117");
    EXPECT_EQ(hx::io::getModuleVersion(contents + "/MacOS/tool"), "3.2.117");

    // A value that is no version text never becomes one; nothing in it is run.
    writePlist(contents + "/Info.plist", "$(touch " + folder / "ran" + ")", "1");
    EXPECT_EQ(hx::io::getModuleVersion(contents + "/MacOS/tool"), "15.0.0.0");
    EXPECT_FALSE(test_support::existsNoFollow(folder / "ran"));
    writeFile(contents + "/Info.plist", "not xml at all");
    EXPECT_EQ(hx::io::getModuleVersion(contents + "/MacOS/tool"), "15.0.0.0");
}

TEST(ModuleVersion, OtherProgramsReadTheVersionFileBesideThem)
{
    TempFolder folder;
    writeFile(folder / "watchrun.version", "15.1.0.7\n");
    EXPECT_EQ(hx::io::getModuleVersion(folder / "watchrun"), "15.1.0.7");
    writeFile(folder / "other.version", "error: no version\n");
    EXPECT_EQ(hx::io::getModuleVersion(folder / "other"), "15.0.0.0");
    EXPECT_EQ(hx::io::getModuleVersion(folder / "none"), "15.0.0.0");
    // A version file may be a link to one kept elsewhere.
    writeFile(folder / "kept.txt", "15.1.0.8\n");
    ASSERT_EQ(::symlink((folder / "kept.txt").c_str(), (folder / "linked.version").c_str()), 0);
    EXPECT_EQ(hx::io::getModuleVersion(folder / "linked"), "15.1.0.8");
    // A version text is at most 64 characters long.
    const std::string longest = "15.1.0." + std::string(57, '9');
    writeFile(folder / "long.version", longest + "\n");
    EXPECT_EQ(hx::io::getModuleVersion(folder / "long"), longest);
    writeFile(folder / "longer.version", longest + "9\n");
    EXPECT_EQ(hx::io::getModuleVersion(folder / "longer"), "15.0.0.0");
}

// A pipe may lie where a version is read (an update's search reads the versions of the
// programs in the repository): it holds no read, waiting for a writer, and counts as no file.
TEST(ModuleVersion, APipeWhereAVersionIsReadHoldsNoReadAndCountsAsNoFile)
{
    TempFolder folder;
    ASSERT_EQ(hx::io::CreatePath(folder / "Tool.app/Contents/MacOS", false), hx::NoError);
    struct Case {
        std::string pipe;
        std::string module;
        std::string version;
    };
    for (const Case& c : {Case{folder / "tool.version", folder / "tool", "15.0.0.0"},
                          Case{folder / "run.sh", folder / "run.sh", ""},
                          Case{folder / "Tool.app/Contents/Info.plist", folder / "Tool.app/Contents/MacOS/tool", "15.0.0.0"}}) {
        ASSERT_EQ(mkfifo(c.pipe.c_str(), 0600), 0) << c.pipe;
        std::future<std::string> read = std::async(std::launch::async, [&c] { return hx::io::getModuleVersion(c.module); });
        const bool waited = read.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
        // A writer that closes at once lets a held read go on.
        const int writer = waited ? ::open(c.pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (writer >= 0)
            ::close(writer);
        EXPECT_FALSE(waited) << c.pipe;
        EXPECT_EQ(read.get(), c.version) << c.pipe;
    }
}

} // namespace
