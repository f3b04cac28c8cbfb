#pragma once
// The customer's machine while a supporter has taken the support case: the main window shows the
// in-session view and the tray carries the case. The state watches the case's read model: when
// the case is over for the customer it has the case's summary built and posts
// LEAVE_SESSION_EVENT with it (once, however many changes arrive meanwhile); when the case has
// no supporter and has not merely lost him for the moment it posts
// ENTER_WAIT_FOR_SUPPORTER_EVENT with the user and the read model. A supporter who lost his
// connection is waited for cSupporterReturnWaitMs (process clock); if he is still gone then, the
// customer leaves the case and, once the server answered, the state ends it as above. It never
// asks for root rights: entering a session grants nothing on this platform. Main thread.

#include "applet/AppletState.h"
#include "delegate/Signals.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/shared_ptr.hpp>

namespace application::dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class AdHoc_Tray;
class InRemoteAccessView;

class AdHoc_RemoteAccessState : public application::AppState {
    Q_OBJECT
public:
    static AdHoc_RemoteAccessState* createAndAddTo(application::AppStateMachine& machine,
                                                   application::service::DO_Repository& repository,
                                                   const MainViewGetter& mainView);
    AdHoc_RemoteAccessState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                            const MainViewGetter& mainView);
    ~AdHoc_RemoteAccessState() override;

    // How long a supporter who lost his connection may take to come back.
    static constexpr int cSupporterReturnWaitMs = 90000;

    InRemoteAccessView* view() const { return mView.get(); }
    AdHoc_Tray* tray() const { return mTray.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void createAndShowViews();
    void verifyInquiry();
    bool withinActiveInquiry() const;
    bool inquiryHasNoAssignedSupporterYet() const;
    void leaveStateViaLeaveSessionEvent();
    void postLeaveSessionEvent(const SmartPtr<application::dm::InquiryAbstractValue>& summary);
    void leaveStateViaWaitForSupporterEvent();
    void followSupporterPresence();
    void stopWaitingForSupporter();
    Q_INVOKABLE void supporterStayedAway(long wait);
    void ignore() {}

    using SummaryBuilt = hx::delegate::signal1<const SmartPtr<application::dm::InquiryAbstractValue>&>;

    boost::shared_ptr<InRemoteAccessView> mView;
    boost::shared_ptr<AdHoc_Tray> mTray;
    SmartPtr<application::dm::LoggedOnUser> mLoggedOnUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiryProjection;
    MainViewGetter mMainView;
    // Carries the one summary a visit asks for; cut and replaced on exit.
    SummaryBuilt mSummaryBuilt;
    bool mSummaryRequested = false;
    // The time-out of the wait for a lost supporter (0: none runs), and the number of the wait,
    // which makes the expiry of a stopped one stale.
    long mSupporterWaitTimeOut = 0;
    long mSupporterWait = 0;
};
