#pragma once
// The local computer: finds or creates this computer's server record once the repository is
// connected (one lookup at a time), keeps the logged-on and console users signed on to it
// while the login session shows them (every 1000 ms and on every own change), prunes every
// 90000 ms the user entries whose signing process no longer runs here, copies the access
// passwords and the remote-access permission from the configuration into the record, turns
// the emergency-stop key into its hot-key event and creates the watcher of the computer's
// support case. The case policies are a separate half it owns (LocalComputerCasePolicies).
// A local singleton on the main thread.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/impl/LocalComputerCasePolicies.h"
#include "domainmodel/values/Identity.h"
#include "time/PeriodicTimer.h"
#include "time/RetryBackOff.h"

#include <memory>
#include <optional>
#include <string>

namespace service {
class OS_AbstractionService;
}

namespace application::dm {

class Configuration;

class LocalComputerImpl : public LocalComputer, public hx::delegate::CallBack {
public:
    static constexpr unsigned int cUserPeriodMs = 1000;
    static constexpr unsigned int cCleanupPeriodMs = 90000;

    LocalComputerImpl();
    ~LocalComputerImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    SmartPtr<Computer> computer() const override { return mComputer; }
    std::string displayName() const override;
    SmartPtr<LoggedOnUser> loggedOnUserPtr() const override { return mLoggedOnUser; }
    SmartPtr<ConsoleUser> consoleUserPtr() const override { return mConsoleUser; }
    SmartPtr<LocalComputerInquiry> localComputerInquiry() const override { return mInquiry; }
    bool hasActiveFileTransfers() const override;
    bool isAdHocSessionForbidden() const override;
    hx::delegate::signal0<>& hotKeyEvent() override { return mHotKeyEvent; }

    // Before onCreationDone: the support-case half; without one no case policy is applied.
    void set(std::unique_ptr<LocalComputerCasePolicies> policies);

    // The display name of the signed-on logged-on user, else of the console user, else " - ".
    std::string validDisplayName() const;
    bool localIsRemoteHost() const;
    bool hasLoggedOnUser() const;
    bool withinConsoleSession() const;
    bool userIsSignedOn(const std::string& userIdentity) const;

    // The emergency-stop key went down (yes) or up (no). No global key is grabbed on this
    // platform; whoever watches the key, a test among them, calls this.
    void onHotKeyPressed(bool pressedDown);

private:
    void onNetworkConnectionChanged();
    // Starts the record's lookup, or joins the one under way; false, and nothing asked, with
    // the record there or without a server.
    bool lookUpRecord();
    void onComputerFound(const SmartPtr<DomainObject>& found);
    void onOpenComputerFailed(hx::ErrorID error);
    void retryLookup();
    void onPswdsShouldBeSynced();
    void onConfigurationChanged();
    void onInquiriesChanged();
    void onTimer();
    void onPeriodicCleanupUsers();
    void updateUser();
    void updateLoggedOnUser();
    void updateConsoleOnUser();
    // Keeps one kind of user signed on while the login session shows it; the held object is
    // made on first need and signed on again whenever the user returns.
    template <class U>
    void updateSignedOn(bool shown, SmartPtr<U>* signedOn, SmartPtr<U>* held, const Identity& computer);
    void createInquiryWatcher();
    void startTimers();
    SmartPtr<::service::OS_AbstractionService> osAbstraction() const;

    SmartPtr<Computer> mComputer;
    SmartPtr<LoggedOnUser> mLoggedOnUser;
    SmartPtr<LoggedOnUser> mLoggedOnUserObject;
    SmartPtr<ConsoleUser> mConsoleUser;
    SmartPtr<ConsoleUser> mConsoleUserObject;
    SmartPtr<Configuration> mConfiguration;
    SmartPtr<LocalComputerInquiry> mInquiry;
    std::unique_ptr<LocalComputerCasePolicies> mPolicies;
    // A lookup of the record is under way; a second connection event joins it.
    bool mLookupPending = false;
    // A lookup the store timed out on, or answered unreadably, goes again by itself after a
    // pause, over whatever connection there is then; it joins a lookup under way, and goes
    // with the record found.
    std::optional<hx::time::RetryBackOff> mLookupRetry{std::in_place, "computer record lookup retry"};
    hx::time::PeriodicTimer mUserTimer;
    hx::time::PeriodicTimer mCleanupTimer;
    hx::delegate::signal0<> mHotKeyEvent;
};

} // namespace application::dm
