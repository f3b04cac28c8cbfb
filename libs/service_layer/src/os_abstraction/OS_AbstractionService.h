#pragma once
// The operating system as the services see it: host and process, the login session of this
// process and the console, the desktops of a session, the rights of this process and what an
// account may do. The queries beyond host name and process id answer "nothing known" here
// (no user, no session, no desktop, no rights) so that a service without them stays safe;
// the system's implementation gives the real answers.

#include "os_abstraction/SystemAccount.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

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
};

} // namespace service
