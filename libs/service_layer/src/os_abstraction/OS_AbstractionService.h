#pragma once
// The operating system as the services see it: host and process, the login sessions and the
// console, the desktops of a session, the rights of this process and what an account may do;
// and the actions on the session as a whole (lock, log off, restart, the secure-attention
// sequence, the desktop picture). The queries beyond host name and process id answer "nothing
// known" here (no user, no session, no desktop, no rights) and the actions refuse, so that a
// service without them stays safe; the system's implementation gives the real answers.
//
// The live instance is published from onCreationDone to onShutdownBegin, so that any thread
// may ask for the secure-attention sequence through tryInjectCtrlAltDel.

#include "ErrorID.h"
#include "os_abstraction/SystemAccount.h"
#include "os_abstraction/WindowsSessionInfo.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace service {

class OS_AbstractionService : public Service {
public:
    static constexpr const char* cTypeName = "OS_AbstractionService";
    static constexpr uint32_t cNoSession = 0xFFFFFFFF;
    // Bits of the desktop answers: a desktop exists (1), it is the normal, active one (2).
    static constexpr uint32_t cDesktopExists = 1;
    static constexpr uint32_t cNormalDesktop = 2;

    // (user name, the account exists, it has root rights)
    using RootRightsAnswer = boost::function<void(const std::string&, bool, bool)>;
    using Success = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    void onCreationDone() override;
    void onShutdownBegin() override;

    // The published instance's injectCtrlAltDel without callbacks: its answer on the owner
    // thread; on any other thread the call is queued to the owner and the answer is
    // hx_AsyncExec; hx_NotInitialized while no instance is published.
    static hx::ErrorID tryInjectCtrlAltDel();

    virtual std::string hostName() const = 0;
    virtual uint32_t currentProcessId() const = 0;

    // The hardware address of the computer's network card as text; empty when none is known.
    virtual std::string macAddress() const { return std::string(); }
    // The name of the account this process runs under.
    virtual std::string userName() const { return std::string(); }
    virtual uint32_t currentProcessWindowsSessionId() const { return cNoSession; }
    virtual uint32_t currentConsoleWindowsSessionId() const { return cNoSession; }
    virtual uint32_t activeDesktopsOf(uint32_t /*sessionId*/) const { return 0; }
    virtual uint32_t inputDesktopOfCurrentSession() const { return cNormalDesktop; }
    virtual bool systemRightsAreActive() const { return false; }
    virtual bool adminRightsAreActive() const { return false; }
    virtual bool isAdminGroupMember() const { return false; }
    // Answers once, before it returns.
    virtual void userExistsWithRootRights(const SystemAccount& account, const RootRightsAnswer& answer) const
    {
        answer(account.user, false, false);
    }
    // The login sessions of the computer, where the system lists them.
    virtual std::vector<WindowsSessionInfo> currentWindowsSessions() const { return {}; }

    // The desktop picture's state as the device policy set it.
    virtual void disableWallpaper() {}
    virtual void enableWallpaper() {}
    virtual bool isWallpaperEnabled() const { return true; }

    // The session actions. The answer is 0 once the action is handed to the system; a log-off
    // or restart then reports on the owner thread through exactly one callback. Any other
    // answer is a refusal, which the failure callback has been given as well.
    virtual hx::ErrorID lockSession() { return hx::hx_NotInitialized; }
    virtual hx::ErrorID logOffUser(const Success& success, const Failure& failure);
    virtual hx::ErrorID rebootComputer(const std::string& text, unsigned int number, const Success& success,
                                       const Failure& failure);
    // Fails with melko_NotImplemented (through failure as well, when given): no system offered
    // here has a secure-attention sequence that a program may send.
    virtual hx::ErrorID injectCtrlAltDel(const Success& success, const Failure& failure);
};

// The live instance, null before onCreationDone and after onShutdownBegin.
extern std::atomic<OS_AbstractionService*> gOS_AbstractionServiceInstance;

} // namespace service
