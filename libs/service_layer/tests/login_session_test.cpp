// The login session of a process whose session leader lies outside its PID namespace, as in a
// container: getsid() answers 0 there, which is still a session with the display's desktops.
#include "os_abstraction/OS_AbstractionServiceImpl.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exit codes of the process in the new namespace.
enum Outcome { cSessionAndDesktop = 0, cNoSessionSeen = 1, cNoDesktopSeen = 2, cNotInNewNamespace = 3 };

int askInNewNamespace()
{
    if (getpid() != 1 || getsid(0) != 0)
        return cNotInNewNamespace;
    setenv("DISPLAY", ":99", 1);
    const service::OS_AbstractionServiceImpl os;
    const uint32_t session = os.currentProcessWindowsSessionId();
    if (session == service::OS_AbstractionService::cNoSession || os.currentConsoleWindowsSessionId() != session)
        return cNoSessionSeen;
    return os.activeDesktopsOf(session) != 0 ? cSessionAndDesktop : cNoDesktopSeen;
}

int waitFor(pid_t child)
{
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(LoginSession, ASessionLeaderOutsideThePidNamespaceStillGivesASessionWithTheDisplaysDesktops)
{
    // A child of its own enters the namespace, so that this test program keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWPID) != 0)
            _exit(77);
        const pid_t inside = fork();
        if (inside == 0)
            _exit(askInNewNamespace());
        _exit(waitFor(inside));
    }
    const int outcome = waitFor(child);
    if (outcome == 77)
        GTEST_SKIP() << "no right to make a PID namespace here";
    EXPECT_EQ(outcome, cSessionAndDesktop);
}

} // namespace
