#pragma once
// The customer module while a support case waits for a supporter: the waiting view in the main
// window and the customer tray icon. It watches the case's read model: a supporter taking the
// case moves on to the session (ENTER_INQUIRY_EVENT with the customer and the read model), a
// case the customer is no longer in goes back to the start screen (CANCEL_EVENT), unless the
// customer's own close of the view is under way, whose CLOSE_VIEW_EVENT decides. Entered by
// ENTER_WAIT_FOR_SUPPORTER_EVENT carrying the customer and the read model. Main thread.

#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/shared_ptr.hpp>

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class AdHoc_Tray;
class WaitingView;

class AdHoc_WaitingState : public application::AppState {
    Q_OBJECT
public:
    static AdHoc_WaitingState* createAndAddTo(application::AppStateMachine& machine,
                                              application::service::DO_Repository& repository,
                                              const MainViewGetter& mainView);
    AdHoc_WaitingState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                       const MainViewGetter& mainView);
    ~AdHoc_WaitingState() override;

    WaitingView* view() const { return mWaitingView.get(); }
    AdHoc_Tray* tray() const { return mTray.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void createAndShowViews();
    void verifyInquiry();
    bool withinActiveInquiry() const;
    bool closingUnderWay() const;
    void ignore() {}

    boost::shared_ptr<WaitingView> mWaitingView;
    boost::shared_ptr<AdHoc_Tray> mTray;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mReadModel;
    MainViewGetter mMainView;
};
