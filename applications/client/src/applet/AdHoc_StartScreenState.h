#pragma once
// The customer's start screen in the ad-hoc machine: a fresh main window with the start view and
// the customer tray icon, the window brought to the front or left hidden in the tray as the way in
// asks (without a tray, minimised behind the summary of the case just ended), and the place where the
// module notices that this computer's user has become a member of an open support case: it then
// posts ENTER_WAIT_FOR_SUPPORTER_EVENT (an unclaimed or reserved case) or ENTER_INQUIRY_EVENT (an
// assigned one or one with an active remote access) with the user and the case's read model.
// A connect ID handed over by a second start reaches the start view over the bus; the state
// itself ignores the bus. Main thread.

#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/AppEventName.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace application::dm {
class LocalComputerInquiry;
}

class AdHoc_Tray;
class StartView;

class AdHoc_StartScreenState : public application::AppState {
    Q_OBJECT
public:
    static AdHoc_StartScreenState* createAndAddTo(application::AppStateMachine& machine,
                                                  application::service::DO_Repository& repository,
                                                  hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                                  const MainViewAction& createNewMainView);
    AdHoc_StartScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                           hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                           const MainViewAction& createNewMainView);
    ~AdHoc_StartScreenState() override;

    // Whether the module was started by an autostart, permanent or one-shot; the autostart's own
    // answers unless replaced.
    void setAutostartQuery(const boost::function<bool()>& query) { mAutostartEnabled = query; }
    // Whether the desktop has a system tray to show the tray icon in; Qt's answer unless replaced.
    void setTrayQuery(const boost::function<bool()>& query) { mTrayAvailable = query; }
    // The tray icon shown while the state is active; empty otherwise.
    AdHoc_Tray* tray() const { return mTray.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void setupView();
    void evualateShowState(application::AppEventName type);
    bool runInBackground(application::AppEventName type) const;
    bool leavesTheFrontToSummaries(application::AppEventName type) const;
    void tryOpenInquiry();
    bool withinActiveInquiry() const;

    boost::shared_ptr<StartView> mStartView;
    boost::shared_ptr<AdHoc_Tray> mTray;
    SmartPtr<application::dm::LocalComputerInquiry> mInquiryLink;
    hx::commandLineInterface* mCommandLine;
    MainViewGetter mMainView;
    MainViewAction mCreateNewMainView;
    boost::function<bool()> mAutostartEnabled;
    boost::function<bool()> mTrayAvailable;
};
