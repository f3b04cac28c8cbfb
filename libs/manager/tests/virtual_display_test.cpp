// Test displays of runs side by side in one network: a run's clients reach its own display only,
// beside the display of a run with a /tmp of its own and an X server there that listens on the
// abstract socket as well and picks its own number, as X servers started elsewhere do. The
// displays are told apart by their screens' sizes.
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int cNoMountNamespace = 77;

// The first line of what the command writes, empty when it writes none.
std::string firstLineOf(std::FILE* output)
{
    char line[256] = {};
    if (!std::fgets(line, sizeof line, output))
        return {};
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The screen's size ("640x480") that a client of the display finds; empty when it reaches none.
std::string screenSizeOf(const std::string& display)
{
    std::FILE* answer = ::popen(("xdpyinfo -display " + display + " 2>/dev/null | "
                                 "sed -n 's/^ *dimensions: *\\([0-9x]*\\) pixels.*/\\1/p'")
                                    .c_str(),
                                "r");
    if (!answer)
        return {};
    const std::string size = firstLineOf(answer);
    ::pclose(answer);
    return size;
}

// Xvfb of the usual form on a display of its own choice, ended when it goes.
class OwnChoiceXvfb {
public:
    explicit OwnChoiceXvfb(const std::string& screen)
        : mOutput(::popen(("echo $$; exec Xvfb -displayfd 1 -nolisten tcp -screen 0 " + screen + " 2>/dev/null").c_str(),
                          "r"))
    {
        if (!mOutput)
            return;
        mPid = std::atoi(firstLineOf(mOutput).c_str());
        const std::string number = firstLineOf(mOutput);
        if (!number.empty())
            mName = ":" + number;
    }
    ~OwnChoiceXvfb()
    {
        if (mPid > 0)
            ::kill(mPid, SIGTERM);
        if (mOutput)
            ::pclose(mOutput);
    }
    OwnChoiceXvfb(const OwnChoiceXvfb&) = delete;
    OwnChoiceXvfb& operator=(const OwnChoiceXvfb&) = delete;

    const std::string& name() const { return mName; }

private:
    std::FILE* mOutput;
    pid_t mPid = -1;
    std::string mName;
};

// The other run, in a child with a /tmp of its own: 0 once its clients reached its displays,
// which stay until the parent has looked at its own (a byte on `looked`).
int otherRun(int ready, int looked)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
        return cNoMountNamespace;
    const test_support::VirtualDisplay theirs({"-screen", "0", "800x600x24"});
    const OwnChoiceXvfb elsewhere("320x240x24");
    const bool reached = !theirs.name().empty() && !elsewhere.name().empty() &&
                         screenSizeOf(theirs.name()) == "800x600" && screenSizeOf(elsewhere.name()) == "320x240";
    char go = 0;
    const bool told = ::write(ready, "r", 1) == 1 && ::read(looked, &go, 1) == 1;
    return reached && told ? 0 : 1;
}

} // namespace

TEST(VirtualDisplayNeighbours, ARunsClientsReachItsOwnDisplayBesideTheServersOfARunWithAnotherTmp)
{
    const test_support::VirtualDisplay mine({"-screen", "0", "640x480x24"});
    ASSERT_FALSE(mine.name().empty()) << mine.failure();
    int ready[2], looked[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(looked));
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0)
        ::_exit(otherRun(ready[1], looked[0]));
    ::close(ready[1]);
    ::close(looked[0]);
    char readyByte = 0;
    const bool otherReady = ::read(ready[0], &readyByte, 1) == 1;
    const std::string seen = screenSizeOf(mine.name());
    EXPECT_EQ(1, ::write(looked[1], "l", 1));
    ::close(looked[1]);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(other, ::waitpid(other, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cNoMountNamespace)
        GTEST_SKIP() << "no mount namespace may be made here";
    EXPECT_TRUE(otherReady);
    EXPECT_EQ("640x480", seen) << "a client of " << mine.name() << " reached another run's display";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the other run's clients did not reach its own displays";
}
