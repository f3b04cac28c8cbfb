#pragma once
// The customer's screen between filing a support request and a supporter taking it: confirms
// that the request was sent, shows the sender's details and the problem as filed, asks the
// customer to keep the module open and offers to withdraw the request. It does not decide when
// the waiting ends (the applet's waiting state does); it posts only its page and size events,
// asks before withdrawing and hands a close request to the closing helper. Main thread.

#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QWidget>

#include <memory>

namespace application::dm {
class InquiryRdModelProjection;
}

class CloseClientHelper;
class Ui_WaitingView;

class WaitingView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    static constexpr uint32_t cHistory = 20;

    WaitingView(application::service::DO_Repository& repository, application::EventBus& bus,
                const SmartPtr<application::dm::InquiryRdModelProjection>& inquiryModel);
    ~WaitingView() override;

    // Answers whether the view was visible.
    bool hide();
    // Leaves every signal the view's endpoint is connected to.
    void destroy();
    CloseClientHelper* closeClientHelper() const { return mCloseClientHelper.get(); }

public Q_SLOTS:
    void onAbortSupportRequest();
    void abortSupportRequest();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup();
    void setupUI();
    void setupFontSizes();
    void fillData();
    void onInquiryModelChanged(const SmartPtr<application::dm::InquiryRdModelProjection>& model);

    std::unique_ptr<Ui_WaitingView> mUi;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiryModel;
    SmartPtr<CloseClientHelper> mCloseClientHelper;
};
