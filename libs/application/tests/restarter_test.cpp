// The restart program is run from an argument vector with "-restart": its status decides, a
// missing program or one that outlasts the bounded wait fails, and no shell is involved.
#include "startup/Templates/RestartProgram.h"
#include "support/ChildDescriptors.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

using application::controller::runRestartProgram;

namespace {

class RestartProgramTest : public ::testing::Test {
protected:
    // A script in a folder whose name holds a blank and a quote, as install paths may.
    std::string script(const std::string& body)
    {
        const std::string folder = temp / "Rareri-Doza 15 'x'.app";
        ::mkdir(folder.c_str(), 0700);
        const std::string path = folder + "/startRemoteHost";
        test_support::writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0700);
        return path;
    }

    test_support::TempFolder temp;
};

TEST_F(RestartProgramTest, TheStatusOfTheProgramDecides)
{
    const std::string marker = temp / "args";
    struct Row {
        std::string body;
        hx::ErrorID expected;
    };
    const std::vector<Row> rows = {
        {"printf '%s|' \"$@\" > '" + marker + "'; exit 0", hx::NoError},
        {"exit 3", hx::hx_CouldNotStartService},
        {"kill -9 $$", hx::hx_CouldNotStartService},
    };
    for (const Row& row : rows)
        EXPECT_EQ(runRestartProgram(script(row.body), 10000), row.expected) << row.body;
    EXPECT_EQ(test_support::readFile(marker), "-restart|");
}

TEST_F(RestartProgramTest, TheProgramGetsNoDescriptorBeyondTheStandardOnes)
{
    const int listener = test_support::inheritableListener();
    ASSERT_GT(listener, 2);
    const std::string held = "/proc/$$/fd/" + std::to_string(listener);
    EXPECT_EQ(runRestartProgram(script("[ -e " + held + " ] && exit 1; exit 0"), 10000), hx::NoError);
    ::close(listener);
}

TEST_F(RestartProgramTest, AMissingProgramFails)
{
    EXPECT_EQ(runRestartProgram(temp / "missing", 10000), hx::hx_CouldNotStartService);
    EXPECT_EQ(runRestartProgram("", 10000), hx::hx_CouldNotStartService);
}

TEST_F(RestartProgramTest, AHangingProgramIsGivenUpAfterTheWait)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runRestartProgram(script("exec sleep 60"), 200), hx::hx_CouldNotStartService);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

} // namespace
