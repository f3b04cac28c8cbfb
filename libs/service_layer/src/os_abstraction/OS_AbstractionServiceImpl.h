#pragma once
// The OS service of a Linux system, over the process's own queries: the
// login session is the kernel's audit session (else the process's session id), the console
// session is this one when it has a graphical display, admin rights come from the effective
// user id and the administrator groups ("sudo", "wheel", "admin") of the user database. The
// queries answer on any thread. The session actions go to the repository's
// "SessionCommandRunner" (argument vectors, no shell, restart and log-off only where a setting
// allows them); the desktop picture is never touched, its switch only keeps a flag.

#include "os_abstraction/OS_AbstractionService.h"

#include <atomic>

namespace service {

class OS_AbstractionServiceImpl : public OS_AbstractionService {
public:
    // The network cards are looked for in the folder given (the kernel's by default).
    explicit OS_AbstractionServiceImpl(const std::string& interfaces = "/sys/class/net");

    void onShutdownBegin() override;

    // The host name; "localhost" when the system names none.
    std::string hostName() const override;
    uint32_t currentProcessId() const override;
    // The address of the first interface under /sys/class/net, in name order, that is not the
    // loopback and whose address is not all zeros ("aa:bb:cc:dd:ee:ff"). Without one the
    // answer is "" and the error is logged the first time only: callers ask again and again.
    std::string macAddress() const override;

    std::string userName() const override;
    uint32_t currentProcessWindowsSessionId() const override;
    uint32_t currentConsoleWindowsSessionId() const override;
    uint32_t activeDesktopsOf(uint32_t sessionId) const override;
    // Never: the system account's rights are those of a service that no person works in,
    // and which keep a desktop's process out of the support cases. Root is an administrator
    // who may sit at a desktop of his own and be a customer there; his rights are the admin
    // rights below.
    bool systemRightsAreActive() const override;
    // Effective user id 0.
    bool adminRightsAreActive() const override;
    bool isAdminGroupMember() const override;
    // From the user database: root rights are user id 0 or membership of an administrator
    // group. Always answers.
    void userExistsWithRootRights(const SystemAccount& account, const RootRightsAnswer& answer) const override;
    // The system's list, which is empty on this platform.
    std::vector<WindowsSessionInfo> currentWindowsSessions() const override;

    void disableWallpaper() override { mWallpaperEnabled = false; }
    void enableWallpaper() override { mWallpaperEnabled = true; }
    bool isWallpaperEnabled() const override { return mWallpaperEnabled; }

    // Without a runner in the repository: hx_NotInitialized. A failed lock is logged.
    hx::ErrorID lockSession() override;
    hx::ErrorID logOffUser(const Success& success, const Failure& failure) override;
    hx::ErrorID rebootComputer(const std::string& text, unsigned int number, const Success& success,
                               const Failure& failure) override;

    // The same rule over another folder of interfaces.
    static std::string macAddressUnder(const std::string& interfaces);
    // Whether the named account is in one of the administrator groups (false for an unknown one).
    static bool inAdminGroup(const std::string& user);

private:
    const std::string mInterfaces;
    bool mWallpaperEnabled = true;
    mutable std::atomic<bool> mNoMacLogged{false};
};

} // namespace service
