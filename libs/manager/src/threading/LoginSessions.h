#pragma once
// The login session, desktop and user the process runs in. On Linux the session comes from
// the audit session (/proc/self/sessionid) or XDG_SESSION_ID, the window server from DISPLAY or
// WAYLAND_DISPLAY, and the user from the process's own user id; desktops and tokens do not
// exist here and get fixed answers.

#include "EnumNames.h"
#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>

namespace hx::threading {

enum LOGON_SESSION_ID : int32_t {
    ActiveConsoleSessionId = -3,
    CurrentSessionId = -2,
    InvalidSessionId = -1,
    SessionId0 = 0,
    SessionId1 = 1,
    SessionId2 = 2,
    SessionId3 = 3,
    SessionId4 = 4,
};

// The name table of LOGON_SESSION_ID.
const EnumNames& enumNames(LOGON_SESSION_ID);
HX_ENUM_STREAM_OPERATORS(LOGON_SESSION_ID)

// Account aliases of child processes.
extern const char* const cLOGON_USER;
extern const char* const cCONSOLE_LOGON_USER;
extern const char* const cSYSTEM;
// Desktop names; only the default desktop occurs here.
extern const char* const cDefaultDesktop;
extern const char* const cWinlogonDesktop;
extern const char* const cScreensaverDesktop;

struct WindowsSessionInfo {
    uint64_t sessionId = 0;
    int16_t connectState = 0;
    std::string userName;
    std::string domain;
    std::string winStationName;
};
std::ostream& operator<<(std::ostream& os, const WindowsSessionInfo& info);

// What the system tells about the process's session; read anew for every question.
struct LoginSessionFacts {
    bool windowServer = false;              // DISPLAY or WAYLAND_DISPLAY is set
    std::optional<std::string> consoleUser; // login name of the process's user
    std::optional<int32_t> sessionId;       // audit session, else a numeric XDG_SESSION_ID
    bool isRoot = false;

    static LoginSessionFacts read();
};

// Answers of the session questions for given facts.
bool isOnLoginWindow(const LoginSessionFacts& facts);
LOGON_SESSION_ID currentSessionId(const LoginSessionFacts& facts);

bool isWindowServerRunning();
// True while no user is logged on to the display: no user, or the display manager's greeter.
bool isOnLoginWindow();
// -1 without session information; the root session (root outside any login session) is 0
// while a window server runs, else -1; otherwise 0 on the login window, else the session id.
LOGON_SESSION_ID getCurrentSessionId();
// CurrentSessionId becomes the current session, every other value 0.
LOGON_SESSION_ID translateSession(LOGON_SESSION_ID session);
LOGON_SESSION_ID getSession(long processId);
// The login name of the process's user; domain is left as it is.
ErrorID getUserAndDomainFromSession(LOGON_SESSION_ID session, std::string& user, std::string& domain);
ErrorID getUserAndDomainFromProcess(long processId, std::string& user, std::string& domain);

ErrorID getCurrentWindowsSessionList(std::list<WindowsSessionInfo>& sessions);
// Whether the process runs with root's rights.
bool isElevated();
bool isRunningAsService();
bool isRunningAsAdmin();
bool isRunningAsRemoteSession(int session);
bool isRunningAsGuest();
LOGON_SESSION_ID getStartSession();
LOGON_SESSION_ID getCurrentInputSession();
LOGON_SESSION_ID getConsoleSession();
bool isSessionActive(int session);
// Whether a user account of that name exists; the output arguments stay as they are.
bool accountExists(const std::string& account, std::string& domain, bool& isGroup);

// The desktop a thread works on.
class InteractiveDesktopLCI {
public:
    virtual ~InteractiveDesktopLCI() = default;
    virtual bool switchToInputDesktop() = 0;
    virtual std::string getCurrentDesktopName() const = 0;
    virtual bool isInputDesktopValid() const = 0;
    virtual bool responsibleForInteractiveDesktop() const = 0;
    virtual bool responsibleForSecuredDesktops() const = 0;
};

class InteractiveDesktop : public InteractiveDesktopLCI {
public:
    InteractiveDesktop();

    // The thread's desktop object, made on first request and kept until the process ends.
    static InteractiveDesktopLCI* createInteractiveDesktopObj(pthread_t thread);

    bool switchToInputDesktop() override;
    std::string getCurrentDesktopName() const override { return mCurrentDesktopName; }
    bool isInputDesktopValid() const override { return mInputDesktopValid; }
    bool responsibleForInteractiveDesktop() const override;
    bool responsibleForSecuredDesktops() const override;
    static bool isWithinCorrectSession();

private:
    bool mInputDesktopValid = false;
    std::string mCurrentDesktopName;
};

// Factory of the threads' desktop objects; tests may put their own in place.
extern InteractiveDesktopLCI* (*gGetSingletonFoo)(pthread_t thread);

} // namespace hx::threading

namespace hx {

class UserDesktop : public smart_ptr::Obj {
public:
    static void GetCurrentDesktopName(std::string& name);
    static void GetInputDesktopName(std::string& name);
    static std::string getDesktop(long processId);
    static long getSession(long processId);
    static bool IsInputDesktopSelected();
    static bool SelectInputDesktop();
    static bool SelectCurrentDesktop();
    bool equals(const UserDesktop& other) const;
};

} // namespace hx
