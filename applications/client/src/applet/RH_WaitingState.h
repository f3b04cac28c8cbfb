#pragma once
// The Rareri-Doza's waiting page while a support case of the logged-on user waits for a
// supporter: shown in the current main window (brought to the front, without the settings
// button), and following the case: a supporter taking it posts ENTER_INQUIRY_EVENT with the
// user and the case, a case that ends or no longer concerns the user posts CANCEL_EVENT. The
// first check runs on the turn after the entry, so an invalid case shows the page for that
// turn only. Main thread.

#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"

#include <memory>

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class WaitingView;

class RH_WaitingState : public application::AppState {
    Q_OBJECT
public:
    static RH_WaitingState* createAndAddTo(application::AppStateMachine& machine,
                                           application::service::DO_Repository& repository,
                                           const MainViewGetter& mainView);
    RH_WaitingState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                    const MainViewGetter& mainView);
    ~RH_WaitingState() override;

    WaitingView* waitingPage() const { return mWaitingPage.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void verifyInquiry();
    void createAndShowViews();
    void unbindCase();

    std::unique_ptr<WaitingView> mWaitingPage;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mCase;
    MainViewGetter mMainView;
};
