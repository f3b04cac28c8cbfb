#pragma once
// Passed through when a support case of this computer has ended: the case's summary is kept
// until the user confirms it and is shown in a summary window of its own, then the machine goes
// straight back to the menu bar, with RH_SESSION_DONE_EVENT after a supporter's access to this
// Rareri-Doza and ADHOC_SESSION_DONE_EVENT after any other case. An access without chat leaves
// no summary. The window outlives the state and the main window; closing it confirms the
// summary, and one never closed is shown again at the next start. Main thread.

#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"

namespace application::dm {
class InquiryAbstractValue;
}

class RH_InquiryEndState : public application::AppState {
    Q_OBJECT
public:
    static constexpr const char* cSummaryGeometryKey = "ClientMainView";

    static RH_InquiryEndState* createAndAddTo(application::AppStateMachine& machine,
                                              application::service::DO_Repository& repository,
                                              const MainViewGetter& mainView);
    RH_InquiryEndState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                       const MainViewGetter& mainView);

protected:
    void onEntry(QEvent* event) override;

private:
    void tryShowAbstract(const SmartPtr<application::dm::InquiryAbstractValue>& summary);

    MainViewGetter mMainView;
};
