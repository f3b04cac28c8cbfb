#pragma once
// The Rareri-Doza while a supporter works with this computer in a case of its logged-on user:
// the in-session page in the main window (a new, shown window when the machine comes from the
// menu bar), restored or minimised as the session's remote-access configuration asks. It follows
// the case: without a supporter yet (none assigned, none lost) it sends the machine to waiting;
// a case that lost its supporter keeps the state; a case that ends or no longer concerns the
// user leads to exactly one LEAVE_SESSION_EVENT with the case's summary. An entering event
// without a case is answered with CANCEL_EVENT. Main thread.

#include "applet/AppletState.h"
#include "delegate/Signals.h"
#include "smart_ptr/SmartPtr.h"

#include <memory>

namespace application::dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class InRemoteAccessView;

class RH_SupportSessionState : public application::AppState {
    Q_OBJECT
public:
    static RH_SupportSessionState* createAndAddTo(application::AppStateMachine& machine,
                                                  application::service::DO_Repository& repository,
                                                  const MainViewGetter& mainView,
                                                  const MainViewAction& createNewMainView);
    RH_SupportSessionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                           const MainViewGetter& mainView, const MainViewAction& createNewMainView);
    ~RH_SupportSessionState() override;

    InRemoteAccessView* sessionPage() const { return mSessionPage.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void verifyInquiry();
    void createAndShowViews();
    void leaveStateViaLeaveSessionEvent();
    void postLeaveSessionEvent(const SmartPtr<application::dm::InquiryAbstractValue>& summary);
    bool inquiryHasNoAssignedSupporterYet() const;
    void forgetPendingSummaries();
    void unbindCase();

    MainViewGetter mMainView;
    MainViewAction mCreateNewMainView;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mCase;
    std::unique_ptr<InRemoteAccessView> mSessionPage;
    // Carries a requested summary back to the state; replaced on exit.
    hx::delegate::signal1<const SmartPtr<application::dm::InquiryAbstractValue>&, void> mSummaryReady;
    bool mSummaryRequested = false;
};
