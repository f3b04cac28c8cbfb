#pragma once
// The Rareri-Doza's start screen, opened from the menu bar: every entry makes a new main window
// with a new start view and brings it to the front; a connection ID the entering event carries
// (a support request from the tray, or one handed over by a second start) is preset in the
// view. Like the menu-bar state it watches the local computer's support-case link: a case of the
// logged-on user that no supporter has taken yet leads to waiting (ENTER_WAIT_FOR_SUPPORTER_EVENT),
// an assigned one or one with a running remote access to the session (ENTER_INQUIRY_EVENT).
// The window stays when the state is left: the next screens use it. Main thread.

#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/shared_ptr.hpp>

namespace application::dm {
class LocalComputerInquiry;
}

class StartView;

class RH_StartScreenState : public application::AppState {
    Q_OBJECT
public:
    static RH_StartScreenState* createAndAddTo(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                               const MainViewAction& createNewMainView);
    RH_StartScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                        hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                        const MainViewAction& createNewMainView);
    ~RH_StartScreenState() override;

    StartView* startView() const { return mStartView.get(); }
    // Hands the ID of a CONNECT_TO_EVENT to the start view; any other event is ignored.
    void tryPresetConnectionToInView(const QEvent* event);

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void setupView();
    void tryOpenInquiry();
    void unbindInquiryLink();

    boost::shared_ptr<StartView> mStartView;
    SmartPtr<application::dm::LocalComputerInquiry> mInquiryLink;
    hx::commandLineInterface* mCommandLine;
    MainViewGetter mMainView;
    MainViewAction mCreateNewMainView;
};
