#pragma once
// The Rareri-Doza waiting in the menu bar for a supporter of its company: the state owns the
// Rareri-Doza's tray icon (shown from the first entry until the state goes, also while the
// machine shows other screens), removes the main window on every entry, and watches the local
// computer's support-case link: as soon as the logged-on user takes part in an active case it
// posts ENTER_INQUIRY_EVENT with the user and the case's read model. The customer module builds
// this state too, and never enters it, so its tray stays hidden there. Main thread.

#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/shared_ptr.hpp>

namespace application::dm {
class LocalComputerInquiry;
}

class RH_Tray;

class RH_AwaitSessionState : public application::AppState {
    Q_OBJECT
public:
    static RH_AwaitSessionState* createAndAddTo(application::AppStateMachine& machine,
                                                application::service::DO_Repository& repository,
                                                const MainViewAction& destroyMainView);
    RH_AwaitSessionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                         const MainViewAction& destroyMainView);
    ~RH_AwaitSessionState() override;

    RH_Tray* tray() const { return mTray.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void tryOpenInquiry();
    void unbindInquiryLink();

    boost::shared_ptr<RH_Tray> mTray;
    SmartPtr<application::dm::LocalComputerInquiry> mInquiryLink;
    MainViewAction mDestroyMainView;
};
