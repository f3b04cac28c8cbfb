#pragma once
// The customer module on its way out: on entry the end screen opens the end page of the last
// support case in the browser and asks the machine to move on (CLOSE_VIEW_EVENT); a UI_RESTORE
// while it is active brings the start screen back instead. The state keeps the end page of the
// newest LEAVE_SESSION_EVENT it heard on the bus, however many events followed it, so that a
// long case or a busy chat cannot push the company's end page out of the bus history. Posts
// nothing itself. Main thread.

#include "applet/AppletState.h"
#include "domainmodel/values/SplashScreenUrlValue.h"

#include <boost/shared_ptr.hpp>

class EndScreen;

class EndScreenState : public application::AppState {
    Q_OBJECT
public:
    static EndScreenState* createAndAddTo(application::AppStateMachine& machine,
                                          application::service::DO_Repository& repository);
    EndScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository);
    ~EndScreenState() override;

    // The end page of the last support case, or an empty value when no case ended here.
    application::dm::SplashScreenUrlValue clientEndSplashScreen() const { return mLastEndPage; }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
    void onEventBus(const boost::shared_ptr<QEvent>& event) override;

private:
    void setupView();

    boost::shared_ptr<EndScreen> mEndScreen;
    application::dm::SplashScreenUrlValue mLastEndPage;
};
