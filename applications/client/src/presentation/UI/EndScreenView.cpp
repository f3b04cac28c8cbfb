#include "presentation/UI/EndScreenView.h"

#include "domainmodel/values/DateTime.h"
#include "domainmodel/inquiry/InquiryAbstractToClipboardService.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/EndScreenViewForm.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "tools/DefaultPictures.h"
#include "tools/Fonts.h"

#include <QScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

using application::AppEvent;

EndScreenView::EndScreenView(application::service::DO_Repository& objects, application::EventBus& bus,
                             const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                             const boost::function<void()>& onClosed)
    : QWidget(nullptr),
      DM_AccessTools(&objects),
      EventBusEndpoint(&bus, 20),
      mUi(new Ui_EndScreenView),
      mOnClosed(onClosed),
      mSummary(summary ? summary : SmartPtr<application::dm::InquiryAbstractValue>(
                                       new application::dm::InquiryAbstractValue))
{
    mUi->setupUi(this);
    setupFontsAndButtons();
    mUi->historyView->setupForShowingFixedContent(objects, mSummary);
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(0);
    mUi->chatView->setupForShowingFixedContent(objects, mSummary);
    post2EventBus(AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
    showStateInformation();
}

EndScreenView::~EndScreenView() = default;

void EndScreenView::setupFontsAndButtons()
{
    for (QWidget* text : std::initializer_list<QWidget*>{
             mUi->label_3, mUi->labelSupporterName, mUi->labelPhone, mUi->labelPhoneID, mUi->pushButtonChat_2,
             mUi->pushButtonHistory_2, mUi->pushButtonChat, mUi->pushButtonHistory, mUi->labelTaxameter,
             mUi->label_6})
        tools::setPixelSizeTo(text, 14);
    for (QPushButton* button : {static_cast<QPushButton*>(mUi->pushButtonChat), mUi->pushButtonHistory,
                                mUi->pushButtonChat_2, static_cast<QPushButton*>(mUi->pushButtonHistory_2)})
        button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

void EndScreenView::showStateInformation()
{
    const QString bucket = services() ? tools::getS3BucketUrl(*services()) : QString();
    mUi->labelSupporterGravatar->setEmailAddress(mSummary->supporterAvatarId, bucket, services(),
                                                 tools::createLinkForDefaultSupporterImage("70"));
    mUi->labelSupporterName->setText(QString::fromStdString(mSummary->supporterDisplayName));
    if (mSummary->elapsedSeconds != 0) {
        mUi->labelTaxameter->setText(
            QWidget::tr("Dauer") + ": " +
            QString::fromStdString(application::dm::DateTime::formatElapsedSeconds(mSummary->elapsedSeconds)));
    } else {
        mUi->labelTaxameter->hide();
        mUi->labelTaxameter->setMinimumSize(0, 0);
        mUi->line->hide();
    }
    const bool withPhone = !mSummary->supporterPhone.empty();
    mUi->labelPhone->setText(withPhone ? QString::fromStdString(mSummary->supporterPhone) : QString());
    mUi->labelPhone->setVisible(withPhone);
    mUi->labelPhoneID->setVisible(withPhone);
}

void EndScreenView::toClipboardRequest()
{
    application::dm::InquiryAbstractToClipboardService::copyReportToClipboard(mSummary);
}

void EndScreenView::focusChat()
{
    mUi->chatView->scrollArea()->setFocus(Qt::OtherFocusReason);
}

void EndScreenView::onToChat()
{
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(0);
}

void EndScreenView::onToHistory()
{
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(1);
}

void EndScreenView::closeEvent(QCloseEvent*)
{
    end();
    post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void EndScreenView::onEventBus(const boost::shared_ptr<QEvent>& event)
{
    const int type = static_cast<int>(event->type());
    if (type == application::DONE_EVENT || type == application::CLOSE_VIEW_EVENT)
        end();
}

// The page's own 1001 comes back over the bus after closing; the callback confirms the summary,
// which must happen once.
void EndScreenView::end()
{
    boost::function<void()> onClosed;
    onClosed.swap(mOnClosed);
    if (!onClosed.empty())
        onClosed();
    deleteLater();
}
