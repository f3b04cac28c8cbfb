#pragma once
// The end of a support case for the customer: the summary carried by LEAVE_SESSION_EVENT is
// stored as not yet confirmed and opens in a summary window of its own (at the main window's
// place), and DONE_EVENT takes the machine back to the start screen at once. Closing that
// window later confirms the summary, removes it from the store and, when no other summary window
// is open, posts QUIT_IF_START_SCREEN_EVENT, which ends a module that is back on its start
// screen. A supporter's access to a Rareri-Doza without chat leaves nothing. Main thread.

#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

namespace application::dm {
class InquiryAbstractValue;
class UUID;
} // namespace application::dm

class AdHoc_InquiryEndState : public application::AppState {
    Q_OBJECT
public:
    static AdHoc_InquiryEndState* createAndAddTo(application::AppStateMachine& machine,
                                                 application::service::DO_Repository& repository,
                                                 const MainViewGetter& mainView);
    AdHoc_InquiryEndState(application::AppStateMachine& machine, application::service::DO_Repository& repository);

protected:
    void onEntry(QEvent* event) override;

private:
    void createAndShowViews(const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                            const boost::function<void()>& closeFunction);
    void onClose(const application::dm::UUID& id);
};
