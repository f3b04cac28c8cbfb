#pragma once
// The single-instance guard: one rightful process per product text, process privilege and
// login session. The right is an exclusive advisory lock (flock) on a lock file in a private
// per-user folder; whoever holds it runs, and any process can ask which privileges hold theirs
// (a shared test lock for a moment). A process taking the right waits such tests out; only a
// holder's exclusive lock refuses the taker at once.
// After taking its right the guard keeps checking every 350 ms and tells its owner once when a
// process of a privilege it must give way to has appeared.
// Belongs to the thread that creates it (the main thread); the checks and the right-lost
// call run there. Destruction releases the lock; the lock file stays.

#include "ErrorID.h"
#include "StartModes.h"
#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"
#include "threading/LoginSessions.h"
#include "threading/Threads.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace hx::time {
class PeriodicTimer;
}

namespace service {

class ProcessRightToLifeObserver : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    using RightLost = boost::function<void()>;
    using Privileges = std::set<quvenal::PrivilegeOfProcess>;
    static constexpr unsigned int cMonitorPeriodMs = 350;

    // An empty product, UNDEFINED_PRIVILEGE_MODE and the current session.
    ProcessRightToLifeObserver();
    ProcessRightToLifeObserver(hx::threading::LOGON_SESSION_ID session, const std::string& product,
                               quvenal::PrivilegeOfProcess privilege);
    ~ProcessRightToLifeObserver() override;

    // Takes the right: 0, hx_ApplicationAlreadyRunning when the lock is held elsewhere or
    // cannot be made, hx_AccountRestriction (lock kept) when a running privilege outranks
    // this one. On 0 the monitor runs and calls onRightLost (posted) when that changes.
    // Returns at once beside a holder, but can take a second or more while other processes'
    // tests stand in the way: it waits them out, and counts tests that keep standing there
    // as a holder.
    hx::ErrorID tryEnforceMyRightToLife(const RightLost& onRightLost);
    hx::ErrorID tryEnforceMyRightToLife(const std::string& product, quvenal::PrivilegeOfProcess privilege,
                                        const RightLost& onRightLost);
    // hx_ApplicationAlreadyRunning without the lock, hx_AccountRestriction when the own
    // privilege must give way, else 0.
    hx::ErrorID hasRightToLife() const;
    // Why the last try could not take the lock when no other process holds it (the lock
    // folder or file cannot be made, opened or locked), with the system's error; empty when
    // the lock was taken or is held elsewhere.
    const std::string& lockProblem() const { return mLockProblem; }

    Privileges runningInstances(hx::threading::LOGON_SESSION_ID session) const;
    static Privileges runningInstances(int32_t session, const std::string& product);
    static bool isProcessRunning(hx::threading::LOGON_SESSION_ID session, const std::string& product,
                                 quvenal::PrivilegeOfProcess privilege);
    // The must-quit rule over the running set of that session (taken literally): 1 or 0.
    static int evualateMustQuit(int32_t session, const std::string& product, quvenal::PrivilegeOfProcess privilege);
    static int evualateMustQuit(const Privileges& running, quvenal::PrivilegeOfProcess privilege);

    // "Session\<session>\<product>_<privilege name>", the base name hashed from 32 characters.
    static std::string lockFileName(int32_t session, const std::string& product, quvenal::PrivilegeOfProcess privilege);
    // The private folder of the lock files: "melko-locks" in the user's private runtime
    // folder (hx::io::OwnFolders::runtime, which logs a planted shared folder and moves to a
    // private one); empty when no such folder can be had safely.
    static std::string lockFolder();

    quvenal::PrivilegeOfProcess privilege() const { return mPrivilege; }
    void stopMonitoring();

private:
    static int32_t resolve(hx::threading::LOGON_SESSION_ID session);
    static bool isUsedMutex(int32_t session, const std::string& product, quvenal::PrivilegeOfProcess privilege);
    hx::ErrorID tryCreateMutex(const std::string& product, quvenal::PrivilegeOfProcess privilege);
    void monitorOtherMelkoProcesses(const std::string& product, quvenal::PrivilegeOfProcess privilege,
                                    const RightLost& onRightLost);
    void verifyRightToLife();

    int mLockDescriptor = -1;
    std::string mLockProblem;
    std::string mProduct;
    quvenal::PrivilegeOfProcess mPrivilege;
    std::unique_ptr<hx::time::PeriodicTimer> mMonitor;
    int32_t mSession;
    // What the monitor checks: the product and privilege the right was taken for.
    std::string mMonitoredProduct;
    quvenal::PrivilegeOfProcess mMonitoredPrivilege = quvenal::UNDEFINED_PRIVILEGE_MODE;
    RightLost mOnRightLost;
    bool mMonitoring = false;
};

} // namespace service
