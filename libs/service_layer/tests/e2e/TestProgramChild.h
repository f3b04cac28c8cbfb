#pragma once
// This test program run again as a child process, for the end-to-end tests whose second party
// lives in a process of its own: the child runs the test cases its GoogleTest filter selects,
// with further environment variables that tell it its part, and MELKO_TEST_PROGRAM_CHILD set.
// Its standard output and error go to one file, which the parent reads while the child runs;
// lines the parent tells it arrive on its standard input. Every wait is bounded, and a child
// still running when the object ends is killed with its process group. The environment and
// argument arrays it builds serve the tests that start other programs too.

#include "support/SpawnArguments.h"
#include "support/TempFolder.h"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace test_support {

class TestProgramChild {
public:
    TestProgramChild(const std::string& filter, const std::map<std::string, std::string>& environment);
    ~TestProgramChild();
    TestProgramChild(const TestProgramChild&) = delete;
    TestProgramChild& operator=(const TestProgramChild&) = delete;

    bool started() const { return mPid > 0; }
    // Waits until the child has written a line equal to the text; false when it ended or the
    // time ran out first.
    bool printed(const std::string& line, std::chrono::milliseconds within);
    // Writes the line to the child's standard input; false when the child no longer reads it.
    bool tell(const std::string& line);
    // Waits for the next line, after the one this call found last, that starts with one of the
    // prefixes; "" when the child ended or the time ran out first.
    std::string nextLineStartingWith(const std::vector<std::string>& prefixes, std::chrono::milliseconds within);
    // Waits for the child's end: its exit code, or -1 when a signal ended it or it outlived the
    // time (it is killed then).
    int exitCode(std::chrono::milliseconds within);
    // All the child has written so far.
    std::string output() const;
    // Ends the child and every process of its group at once (SIGKILL), as a crash would, and
    // reaps it.
    void killGroup();

private:
    // Reaps the child if it has ended, without waiting.
    bool ended();

    TempFolder mFolder;
    const std::string mOutputPath = mFolder / "output";
    const std::string mChildFolders = mFolder / "folders";
    pid_t mPid = -1;
    int mInput = -1;
    size_t mReadUpTo = 0;
    int mStatus = 0;
    bool mReaped = false;
};

} // namespace test_support
