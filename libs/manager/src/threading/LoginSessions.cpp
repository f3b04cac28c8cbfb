#include "threading/LoginSessions.h"

#include "threading/unix/ProcessOptions_unix.h"
#include "tools/AsciiCase.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <pwd.h>
#include <unistd.h>

namespace hx::threading {

const char* const cLOGON_USER = "LOGON_USER";
const char* const cCONSOLE_LOGON_USER = "CONSOLE_LOGON_USER";
const char* const cSYSTEM = "SYSTEM";
const char* const cDefaultDesktop = "Default";
const char* const cWinlogonDesktop = "Winlogon";
const char* const cScreensaverDesktop = "Screen-saver";

namespace {

// The audit session of a process outside any login ((unsigned)-1).
const char* const kUnsetAuditSession = "4294967295";
// Accounts of the display managers' login screens.
const char* const kGreeterAccounts[] = {"loginwindow", "gdm", "Debian-gdm", "lightdm", "sddm"};

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// A session number of digits only that fits the positive range.
std::optional<int32_t> sessionNumber(const std::string& text)
{
    if (text.empty() || text.size() > 10 || text == kUnsetAuditSession)
        return std::nullopt;
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return std::nullopt;
    unsigned long long number = std::stoull(text);
    if (number > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(number);
}

std::optional<std::string> processUserName()
{
    errno = 0;
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_name)
        return std::nullopt;
    return std::string(entry->pw_name);
}

ErrorID processUser(std::string& user)
{
    std::optional<std::string> name = processUserName();
    if (!name)
        return getLastError(hx_DoesNotExists);
    user = *name;
    return NoError;
}

} // namespace

const EnumNames& enumNames(LOGON_SESSION_ID)
{
    static const EnumNames names("LOGON_SESSION_ID", {{-3, "ActiveConsoleSessionId"},
                                                      {-2, "CurrentSessionId"},
                                                      {-1, "InvalidSessionId"},
                                                      {0, "SessionId0"},
                                                      {1, "SessionId1"},
                                                      {2, "SessionId2"},
                                                      {3, "SessionId3"},
                                                      {4, "SessionId4"}});
    return names;
}

std::ostream& operator<<(std::ostream& os, const WindowsSessionInfo& info)
{
    return os << "SessionId: " << info.sessionId << ", connectState: " << info.connectState
              << ", userName: " << info.userName << ", domain: " << info.domain
              << ", winStationName: " << info.winStationName;
}

LoginSessionFacts LoginSessionFacts::read()
{
    LoginSessionFacts facts;
    facts.windowServer = isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
    facts.consoleUser = processUserName();
    facts.isRoot = getuid() == 0;
    std::string audit;
    std::getline(std::ifstream("/proc/self/sessionid"), audit);
    facts.sessionId = sessionNumber(audit);
    if (!facts.sessionId && isSet("XDG_SESSION_ID"))
        facts.sessionId = sessionNumber(std::getenv("XDG_SESSION_ID"));
    return facts;
}

bool isOnLoginWindow(const LoginSessionFacts& facts)
{
    if (!facts.windowServer)
        return false;
    if (!facts.consoleUser)
        return true;
    for (const char* greeter : kGreeterAccounts)
        if (hx::tools::equalsAsciiNoCase(*facts.consoleUser, greeter))
            return true;
    return false;
}

LOGON_SESSION_ID currentSessionId(const LoginSessionFacts& facts)
{
    if (!facts.sessionId) {
        if (!facts.isRoot)
            return InvalidSessionId;
        return facts.windowServer ? SessionId0 : InvalidSessionId;
    }
    return isOnLoginWindow(facts) ? SessionId0 : static_cast<LOGON_SESSION_ID>(*facts.sessionId);
}

bool isWindowServerRunning()
{
    return LoginSessionFacts::read().windowServer;
}

bool isOnLoginWindow()
{
    return isOnLoginWindow(LoginSessionFacts::read());
}

LOGON_SESSION_ID getCurrentSessionId()
{
    return currentSessionId(LoginSessionFacts::read());
}

LOGON_SESSION_ID translateSession(LOGON_SESSION_ID session)
{
    return session == CurrentSessionId ? getCurrentSessionId() : SessionId0;
}

LOGON_SESSION_ID getSession(long processId)
{
    // the description of another process holds no real session here (always 0)
    return ProcessOptions(processId).mConsoleSession;
}

ErrorID getUserAndDomainFromSession(LOGON_SESSION_ID, std::string& user, std::string&)
{
    return processUser(user);
}

ErrorID getUserAndDomainFromProcess(long, std::string& user, std::string&)
{
    return processUser(user);
}

ErrorID getCurrentWindowsSessionList(std::list<WindowsSessionInfo>&)
{
    return NoError;
}

bool isElevated()
{
    return geteuid() == 0;
}

bool isRunningAsService()
{
    return false;
}

bool isRunningAsAdmin()
{
    return false;
}

bool isRunningAsRemoteSession(int)
{
    return false;
}

bool isRunningAsGuest()
{
    return false;
}

LOGON_SESSION_ID getStartSession()
{
    return SessionId0;
}

LOGON_SESSION_ID getCurrentInputSession()
{
    return SessionId0;
}

LOGON_SESSION_ID getConsoleSession()
{
    return SessionId0;
}

bool isSessionActive(int)
{
    return true;
}

bool accountExists(const std::string& account, std::string&, bool&)
{
    return getpwnam(account.c_str()) != nullptr;
}

namespace {

using DesktopObjects = CreateLockableType<std::map<pthread_t, std::unique_ptr<InteractiveDesktop>>>;

// Never destroyed: the timer thread asks for its desktop object at every poll of the
// interactive desktop, also while exit destroys the process's statics.
DesktopObjects& desktopObjects()
{
    static DesktopObjects* objects = new DesktopObjects;
    return *objects;
}

} // namespace

InteractiveDesktopLCI* (*gGetSingletonFoo)(pthread_t) = &InteractiveDesktop::createInteractiveDesktopObj;

InteractiveDesktop::InteractiveDesktop()
{
    UserDesktop::GetCurrentDesktopName(mCurrentDesktopName);
    switchToInputDesktop();
}

InteractiveDesktopLCI* InteractiveDesktop::createInteractiveDesktopObj(pthread_t thread)
{
    DesktopObjects& objects = desktopObjects();
    LockableGuard guard(&objects);
    auto& desktop = objects[thread];
    if (!desktop)
        desktop = std::make_unique<InteractiveDesktop>();
    return desktop.get();
}

bool InteractiveDesktop::isWithinCorrectSession()
{
    return isRunningAsRemoteSession(getStartSession()) || getConsoleSession() == getStartSession();
}

bool InteractiveDesktop::switchToInputDesktop()
{
    if (!isWithinCorrectSession()) {
        mInputDesktopValid = false;
        return false;
    }
    std::string input;
    UserDesktop::GetInputDesktopName(input);
    if (UserDesktop::IsInputDesktopSelected()) {
        mInputDesktopValid = true;
        mCurrentDesktopName = input;
    } else {
        UserDesktop::SelectInputDesktop();
        mInputDesktopValid = UserDesktop::IsInputDesktopSelected();
        if (mInputDesktopValid)
            mCurrentDesktopName = input;
    }
    return mInputDesktopValid;
}

bool InteractiveDesktop::responsibleForInteractiveDesktop() const
{
    return isWithinCorrectSession() && isInputDesktopValid();
}

bool InteractiveDesktop::responsibleForSecuredDesktops() const
{
    return isRunningAsService() && isWithinCorrectSession();
}

} // namespace hx::threading

namespace hx {

void UserDesktop::GetCurrentDesktopName(std::string& name)
{
    name = threading::cDefaultDesktop;
}

void UserDesktop::GetInputDesktopName(std::string& name)
{
    name = threading::cDefaultDesktop;
}

std::string UserDesktop::getDesktop(long)
{
    return threading::cDefaultDesktop;
}

long UserDesktop::getSession(long)
{
    return 0;
}

bool UserDesktop::IsInputDesktopSelected()
{
    return true;
}

bool UserDesktop::SelectInputDesktop()
{
    return false;
}

bool UserDesktop::SelectCurrentDesktop()
{
    return false;
}

bool UserDesktop::equals(const UserDesktop&) const
{
    return false;
}

} // namespace hx
