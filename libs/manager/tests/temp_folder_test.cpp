// The test folders of child processes: a death test's child, which ends without unwinding its
// stack, removes the folders it made; a forked child leaves its parent's folders alone.

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using test_support::existsNoFollow;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

namespace {

const char* const cRecordVariable = "MELKO_TEMP_FOLDER_TEST_RECORD";

// In the child: a folder it never destroys, whose path it leaves in the parent's record.
void makeFolderAndEnd(void (*end)(int))
{
    auto* made = new TempFolder;
    writeFile(std::string(std::getenv(cRecordVariable)) + "/made", made->path());
    end(0);
}

// The child is this program run again for this test alone ("threadsafe"), which runs the test
// from its start and finds the parent's record in the environment, or a bare fork ("fast").
void expectTheChildLeavesNoFolder(void (*end)(int), const char* style = "threadsafe")
{
    GTEST_FLAG_SET(death_test_style, style);
    TempFolder record;
    test_support::EnvGuard kept(cRecordVariable);
    if (!std::getenv(cRecordVariable))
        ::setenv(cRecordVariable, record.path().c_str(), 1);
    EXPECT_EXIT(makeFolderAndEnd(end), testing::ExitedWithCode(0), "");
    const std::string made = readFile(record / "made");
    ASSERT_FALSE(made.empty());
    EXPECT_FALSE(existsNoFollow(made)) << "left " << made;
}

TEST(TempFolderDeathTest, AChildThatEndsThroughExitRemovingTempFoldersLeavesNoFolder)
{
    expectTheChildLeavesNoFolder([](int status) { test_support::exitRemovingTempFolders(status); });
}

TEST(TempFolderDeathTest, AForkedChildThatEndsThroughExitRemovingTempFoldersLeavesNoFolder)
{
    expectTheChildLeavesNoFolder([](int status) { test_support::exitRemovingTempFolders(status); }, "fast");
}

TEST(TempFolderDeathTest, AChildThatCallsExitWithoutUnwindingLeavesNoFolder)
{
    expectTheChildLeavesNoFolder([](int status) { std::exit(status); });
}

TEST(TempFolderDeathTest, AForkedChildThatCallsExitLeavesTheParentsFoldersInPlace)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // a bare fork, which shares the static folder
    static TempFolder parents;
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(existsNoFollow(parents.path()));
}

} // namespace
