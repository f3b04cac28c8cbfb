// The programs the desktop fixtures start on their display (openbox, trayer) end with their
// object, also one that takes SIGTERM and goes on, as openbox does now and then on a busy
// machine: a wait for that one never ended and held the whole test program until its time-out.
#include "XDisplayTools.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <signal.h>
#include <sys/wait.h>

namespace {

TEST(ProgramOnDisplayE2E, AProgramThatGoesOnAfterSigtermEndsWithItsObject)
{
    // Started with SIGTERM ignored from its first instruction: the program inherits this
    // process's ignored disposition.
    struct sigaction ignored = {}, before = {};
    ignored.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGTERM, &ignored, &before), 0);
    {
        const test_support::ProgramOnDisplay program(":0", {"sleep", "600"});
        ::sigaction(SIGTERM, &before, nullptr);
        ASSERT_TRUE(program.started());
    }
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the program is still a child of the test";
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
