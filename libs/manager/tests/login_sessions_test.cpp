#include "threading/LoginSessions.h"
#include "threading/UserToken.h"

#include "support/ConsoleLog.h"
#include "support/ExitWhileCalling.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

using namespace hx::threading;

using test_support::EnvGuard;

namespace {

struct SessionCase {
    const char* what;
    LoginSessionFacts facts;
    bool onLoginWindow;
    LOGON_SESSION_ID session;
};

class SessionAnswers : public testing::TestWithParam<SessionCase> {};

TEST_P(SessionAnswers, FollowTheSystemFacts)
{
    const auto& c = GetParam();
    EXPECT_EQ(isOnLoginWindow(c.facts), c.onLoginWindow) << c.what;
    EXPECT_EQ(currentSessionId(c.facts), c.session) << c.what;
}

LoginSessionFacts facts(bool display, std::optional<std::string> user, std::optional<int32_t> session, bool root)
{
    LoginSessionFacts f;
    f.windowServer = display;
    f.consoleUser = std::move(user);
    f.sessionId = session;
    f.isRoot = root;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    LoginSessions, SessionAnswers,
    testing::Values(SessionCase{"started by the system before any login", facts(false, "root", std::nullopt, true), false,
                                InvalidSessionId},
                    SessionCase{"system process once the display runs", facts(true, "root", std::nullopt, true), false,
                                SessionId0},
                    SessionCase{"greeter in front", facts(true, "Debian-gdm", 7, false), true, SessionId0},
                    SessionCase{"no user on the display", facts(true, std::nullopt, 7, false), true, SessionId0},
                    SessionCase{"logged-on user", facts(true, "anna", 7, false), false, static_cast<LOGON_SESSION_ID>(7)},
                    SessionCase{"user without session information", facts(true, "anna", std::nullopt, false), false,
                                InvalidSessionId},
                    SessionCase{"no display: never the login window", facts(false, std::nullopt, 3, false), false,
                                SessionId3}));

TEST(LoginSessions, FactsComeFromTheEnvironmentAndTheProcessUser)
{
    EnvGuard display("DISPLAY");
    EnvGuard wayland("WAYLAND_DISPLAY");
    EnvGuard xdg("XDG_SESSION_ID");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(isWindowServerRunning());
    EXPECT_FALSE(isOnLoginWindow());
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(isWindowServerRunning());

    LoginSessionFacts read = LoginSessionFacts::read();
    const passwd* me = getpwuid(getuid());
    ASSERT_TRUE(me);
    EXPECT_EQ(read.consoleUser, std::string(me->pw_name));
    EXPECT_EQ(read.isRoot, getuid() == 0);

    std::string audit;
    std::getline(std::ifstream("/proc/self/sessionid"), audit);
    if (audit.empty() || audit == "4294967295") {
        setenv("XDG_SESSION_ID", "12", 1);
        EXPECT_EQ(LoginSessionFacts::read().sessionId, 12);
        setenv("XDG_SESSION_ID", "c2", 1);
        EXPECT_EQ(LoginSessionFacts::read().sessionId, std::nullopt);
        setenv("XDG_SESSION_ID", "99999999999", 1);
        EXPECT_EQ(LoginSessionFacts::read().sessionId, std::nullopt);
    }
}

TEST(LoginSessions, NamesPrintAndParse)
{
    std::ostringstream out;
    out << static_cast<LOGON_SESSION_ID>(-4) << " " << CurrentSessionId;
    EXPECT_EQ(out.str(), "unknown LOGON_SESSION_ID id (-4) CurrentSessionId");
    LOGON_SESSION_ID value = InvalidSessionId;
    std::istringstream("SessionId2") >> value;
    EXPECT_EQ(value, SessionId2);
    std::istringstream bad("Session2");
    bad >> value;
    EXPECT_TRUE(bad.fail());
    EXPECT_EQ(value, SessionId2);

    WindowsSessionInfo info{5, 1, "anna", "HOME", "Console"};
    std::ostringstream line;
    line << info;
    EXPECT_EQ(line.str(), "SessionId: 5, connectState: 1, userName: anna, domain: HOME, winStationName: Console");
}

TEST(LoginSessions, TranslationAndFixedAnswers)
{
    EXPECT_EQ(translateSession(SessionId3), SessionId0);
    EXPECT_EQ(translateSession(CurrentSessionId), getCurrentSessionId());
    EXPECT_EQ(getSession(getpid()), SessionId0);
    std::list<WindowsSessionInfo> sessions;
    EXPECT_EQ(getCurrentWindowsSessionList(sessions), hx::NoError);
    EXPECT_TRUE(sessions.empty());
    EXPECT_EQ(isElevated(), geteuid() == 0);
    EXPECT_FALSE(isRunningAsService());
    EXPECT_FALSE(isRunningAsAdmin());
    EXPECT_FALSE(isRunningAsRemoteSession(0));
    EXPECT_FALSE(isRunningAsGuest());
    EXPECT_EQ(getStartSession(), SessionId0);
    EXPECT_EQ(getCurrentInputSession(), SessionId0);
    EXPECT_EQ(getConsoleSession(), SessionId0);
    EXPECT_TRUE(isSessionActive(3));
}

TEST(LoginSessions, SessionOfAProcessIsReadFromItsDescription)
{
    test_support::ConsoleLog log(1);
    EXPECT_EQ(getSession(getpid()), SessionId0);
    const std::string text = log.take();
    EXPECT_NE(text.find("libs/manager/src/threading/unix/ProcessOptions_unix("), std::string::npos) << text;
    EXPECT_NE(text.find(" : TODO: needs implementation ... \n"), std::string::npos) << text;
}

TEST(LoginSessions, UsersAndAccounts)
{
    std::string user = "unchanged";
    std::string domain = "WORKGROUP";
    ASSERT_EQ(getUserAndDomainFromSession(CurrentSessionId, user, domain), hx::NoError);
    EXPECT_EQ(user, getpwuid(getuid())->pw_name);
    EXPECT_EQ(domain, "WORKGROUP");
    std::string other;
    EXPECT_EQ(getUserAndDomainFromProcess(getpid(), other, domain), hx::NoError);
    EXPECT_EQ(other, user);

    bool isGroup = false;
    EXPECT_TRUE(accountExists(user, domain, isGroup));
    EXPECT_FALSE(accountExists("no-such-account-melko", domain, isGroup));
    EXPECT_EQ(domain, "WORKGROUP");
}

TEST(LoginSessions, DesktopsAndTokens)
{
    InteractiveDesktopLCI* desktop = gGetSingletonFoo(pthread_self());
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop, InteractiveDesktop::createInteractiveDesktopObj(pthread_self()));
    EXPECT_EQ(desktop->getCurrentDesktopName(), "Default");
    EXPECT_TRUE(desktop->isInputDesktopValid());
    EXPECT_TRUE(desktop->switchToInputDesktop());
    EXPECT_TRUE(desktop->responsibleForInteractiveDesktop());
    EXPECT_FALSE(desktop->responsibleForSecuredDesktops());

    std::string name;
    hx::UserDesktop::GetInputDesktopName(name);
    EXPECT_EQ(name, "Default");
    EXPECT_EQ(hx::UserDesktop::getDesktop(1), "Default");
    EXPECT_FALSE(hx::UserDesktop::SelectCurrentDesktop());
    hx::UserDesktop a;
    EXPECT_FALSE(a.equals(a));

    EXPECT_FALSE(hx::UserToken::CurrentUser());
    EXPECT_FALSE(hx::UserToken::CredentialUser("u", "p", "d"));
}

// The timer thread asks for its desktop object at every poll of the interactive desktop, also
// while exit destroys the statics: the process ends as it should instead of aborting on the
// destroyed lock of the desktop objects.
TEST(LoginSessions, ADesktopAskedForDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] { gGetSingletonFoo(pthread_self()); }));
}

} // namespace
