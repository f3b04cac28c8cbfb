#pragma once
// The OS service of a Linux system, in an interim form over the process's own queries: the
// login session is the kernel's audit session (else the process's session id), the console
// session is this one when it has a graphical display, rights come from the effective user
// id and the administrator groups ("sudo", "wheel", "admin") of the user database. Answers on
// any thread; it reads no state of its own.

#include "os_abstraction/OS_AbstractionService.h"

namespace service {

class OS_AbstractionServiceImpl : public OS_AbstractionService {
public:
    // The host name; "localhost" when the system names none.
    std::string hostName() const override;
    uint32_t currentProcessId() const override;
    // The address of the first interface under /sys/class/net, in name order, that is not the
    // loopback and whose address is not all zeros ("aa:bb:cc:dd:ee:ff").
    std::string macAddress() const override;

    std::string userName() const override;
    uint32_t currentProcessWindowsSessionId() const override;
    uint32_t currentConsoleWindowsSessionId() const override;
    uint32_t activeDesktopsOf(uint32_t sessionId) const override;
    bool systemRightsAreActive() const override;
    bool adminRightsAreActive() const override;
    bool isAdminGroupMember() const override;
    // From the user database: root rights are user id 0 or membership of an administrator
    // group. Always answers.
    void userExistsWithRootRights(const SystemAccount& account, const RootRightsAnswer& answer) const override;

    // The same rule over another folder of interfaces.
    static std::string macAddressUnder(const std::string& interfaces);
    // Whether the named account is in one of the administrator groups (false for an unknown one).
    static bool inAdminGroup(const std::string& user);
};

} // namespace service
