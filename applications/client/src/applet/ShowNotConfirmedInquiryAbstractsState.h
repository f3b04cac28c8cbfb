#pragma once
// Passed once near the start of both machines: every summary stored at the end of an earlier
// case and never confirmed reopens in a summary window of its own (all at the place stored
// under "ClientSingleEndView"), and DONE_EVENT follows at once while the windows stay open.
// Closing one confirms only its own summary. A stored entry that no longer reads is removed
// and logged, never shown empty. A process without a user interface shows nothing and keeps
// the summaries. Main thread.

#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

namespace application::dm {
class InquiryAbstractValue;
}

class ShowNotConfirmedInquiryAbstractsState : public application::AppState {
    Q_OBJECT
public:
    static ShowNotConfirmedInquiryAbstractsState* createAndAddTo(application::AppStateMachine& machine,
                                                                 application::service::DO_Repository& repository);
    ShowNotConfirmedInquiryAbstractsState(application::AppStateMachine& machine,
                                          application::service::DO_Repository& repository);

protected:
    void onEntry(QEvent* event) override;

private:
    bool isInteractive();
    void createAndShowViewForEachAbstract();
    void createAndShowViews(const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                            const boost::function<void()>& closeFunction);
};
