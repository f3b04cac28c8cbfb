// The domain model's signals come before Qt's headers, whose "emit" keyword would clash.
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"

#include "presentation/UI/WaitingView.h"

#include "applet/CloseClientHelper.h"
#include "presentation/UI/ClientViewResources.h"
#include "presentation/UI/RequestSingleSessionClose.h"
#include "presentation/UI/TextTools.h"
#include "presentation/UI/UnbrokenRuns.h"
#include "presentation/UI/WaitingViewForm.h"
#include "startup/Applet/AppEvent.h"
#include "tools/Fonts.h"
#include "tools/StyleSheets.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>


using application::AppEvent;
using application::dm::InquiryRdModelProjection;

namespace {

SmartPtr<application::dm::LoggedOnUser> waitingViewCustomer(application::service::DO_Repository& objects)
{
    const SmartPtr<application::dm::LocalComputer> computer = objects.instance<application::dm::LocalComputer>();
    return computer ? computer->loggedOnUserPtr() : SmartPtr<application::dm::LoggedOnUser>();
}

} // namespace

WaitingView::WaitingView(application::service::DO_Repository& repository, application::EventBus& bus,
                         const SmartPtr<InquiryRdModelProjection>& inquiryModel)
    : QWidget(nullptr), DM_AccessTools(&repository), EventBusEndpoint(&bus, cHistory), mInquiryModel(inquiryModel)
{
    initClientViewResources();
    setup();
}

WaitingView::~WaitingView()
{
    disconnect_all();
}

void WaitingView::setup()
{
    setupUI();
    fillData();
    mCloseClientHelper = SmartPtr<CloseClientHelper>(
        new CloseClientHelper(this, *objects(), *eventBus(), waitingViewCustomer(*objects()), mInquiryModel));
    if (mInquiryModel)
        mInquiryModel->subscribeInquiryModelChange(this, &WaitingView::onInquiryModelChanged);
    post2EventBus(AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
}

void WaitingView::setupUI()
{
    mUi.reset(new Ui_WaitingView);
    mUi->setupUi(this);
    post2EventBus(AppEvent<application::ENTER_SHOW_WAITING_SCREEN>::create());
    setupFontSizes();
    mUi->pushButtonAbortSupportRequest->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    mUi->pushButtonAbortSupportRequest->setFocus(Qt::OtherFocusReason);
    tools::setStylesheetForScrollbar(mUi->textEditDescription->verticalScrollBar(), "chatRecordVerticalScrollBar");
    text_runs::wrapAnywhereWhileRunsAreLong(*mUi->textEditDescription);
}

void WaitingView::setupFontSizes()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{
             mUi->label, mUi->labelClientCompanyName, mUi->labelClientName, mUi->labelClientPhone, mUi->label_5,
             mUi->textEditDescription, mUi->label_2, mUi->label_6, mUi->label_8, mUi->pushButtonAbortSupportRequest})
        tools::setPixelSizeTo(widget, 14);
}

void WaitingView::fillData()
{
    if (!mInquiryModel)
        return;
    // The sender typed these: they are shown as plain text, never as markup.
    for (QLabel* label : {mUi->labelClientCompanyName, mUi->labelClientName, mUi->labelClientPhone})
        label->setTextFormat(Qt::PlainText);
    tools::setText(mUi->labelClientCompanyName, mInquiryModel->descriptionClientCompanyName());
    tools::setText(mUi->labelClientName, mInquiryModel->descriptionClientName());
    tools::setText(mUi->labelClientPhone, mInquiryModel->descriptionClientPhone());
    if (const SmartPtr<application::dm::InquiryDescription> description = mInquiryModel->description())
        mUi->textEditDescription->setPlainText(tools::textUpToNul(description->description()));
}

void WaitingView::onInquiryModelChanged(const SmartPtr<InquiryRdModelProjection>&)
{
    fillData();
}

void WaitingView::onAbortSupportRequest()
{
    hx::delegate::signal<void()> confirmed;
    confirmed.connect(this, &WaitingView::abortSupportRequest, hx::threading::currentThreadInfo());
    RequestSingleSessionClose::createAndShowForCloseInquiryByClient(this, confirmed);
}

// The waiting state notices the finished case and leaves for the start screen.
void WaitingView::abortSupportRequest()
{
    const SmartPtr<application::dm::Inquiry> inquiry = mInquiryModel ? mInquiryModel->inquiry() : nullptr;
    if (!inquiry) {
        hx::FullLog(hx::LogWarning) << "the support request to withdraw is no longer known";
        return;
    }
    SmartPtr<application::dm::LoggedOnUser> customer = waitingViewCustomer(*objects());
    inquiry->leaveByClientItself(SmartPtr<application::dm::User>(customer.get()), [] {}, [](hx::ErrorID) {});
    if (const SmartPtr<application::dm::Inquiry> current = mInquiryModel->inquiry())
        current->close();
}

void WaitingView::closeEvent(QCloseEvent* event)
{
    // The closing helper decides, after asking, what closing means while a request is open.
    event->ignore();
    mCloseClientHelper->startClosing();
}

bool WaitingView::hide()
{
    const bool wasVisible = isVisible();
    QWidget::hide();
    return wasVisible;
}

void WaitingView::destroy()
{
    disconnect_all();
}
