// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "presentation/UI/InRemoteAccessView.h"

#include "domainmodel/DateTime.h"
#include "domainmodel/InquiryRdModelProjection.h"
#include "domainmodel/Session.h"
#include "domainmodel/Taxameter.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/ChatPanelStandIns.h"
#include "presentation/UI/DropEventHandler.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/InRemoteAccessStateView.h"
#include "presentation/UI/InRemoteAccessViewForm.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "tools/DefaultPictures.h"
#include "tools/Fonts.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

using application::AppEvent;
using application::dm::Supporter;

namespace {

template <class T>
InRemoteAccessView::Found inSessionTyped(const boost::function<void(const SmartPtr<T>&)>& found)
{
    return [found](const SmartPtr<application::dm::DomainObject>& object) {
        found(SmartPtr<T>(dynamic_cast<T*>(object.get())));
    };
}

QString inSessionText(const std::string& utf8)
{
    return QString::fromUtf8(utf8.c_str(), static_cast<int>(utf8.size()));
}

} // namespace

InRemoteAccessView::InRemoteAccessView(application::service::DO_Repository& repository, application::EventBus& bus,
                                       const SmartPtr<application::dm::LoggedOnUser>& user,
                                       const SmartPtr<application::dm::InquiryRdModelProjection>& projection)
    : QWidget(nullptr),
      DM_AccessTools(&repository),
      EventBusEndpoint(&bus, 20),
      mLoggedOnUser(user),
      mInquiryProjection(projection),
      mDropHandler(new DropEventHandler(&repository, projection, user))
{
    setupUi();
    setupAndConnectChatView();
    setupHistoryView();
    bindDM();
}

InRemoteAccessView::~InRemoteAccessView()
{
    disconnect_all();
    mUi.reset();
}

bool InRemoteAccessView::isWithActiveRemoteAccess() const
{
    return mInquiryProjection && mInquiryProjection->isWithActiveRemoteAccess();
}

int64_t InRemoteAccessView::elapsedSeconds() const
{
    return mTaxameter->elapsedSeconds();
}

void InRemoteAccessView::setupUi()
{
    mUi.reset(new Ui_InRemoteAccessView);
    mUi->setupUi(this);
    setAcceptDrops(true);
    mUi->widgetStateView->setup(*objects(), *eventBus(), mLoggedOnUser, mInquiryProjection);
    setupFontsAndButtons();
    mUi->pushButtonChat->setPixmapPath(":/shared/chat_notify_orange.png");
    mUi->pushButtonChat_2->setPixmapPath(":/shared/chat_notify_orange.png");
    mUi->line_2->hide();
    post2EventBus(AppEvent<application::ENTER_SHOW_CHAT>::create());
}

void InRemoteAccessView::setupFontsAndButtons()
{
    for (QWidget* text : std::initializer_list<QWidget*>{
             mUi->label_3, mUi->labelSupporterName, mUi->labelPhone, mUi->labelPhoneID, mUi->labelTaxameter,
             mUi->pushButtonChat_2, mUi->pushButtonHistory_2, mUi->pushButtonChat, mUi->pushButtonHistory})
        tools::setPixelSizeTo(text, 14);
    for (QPushButton* button : {static_cast<QPushButton*>(mUi->pushButtonChat), mUi->pushButtonHistory,
                                static_cast<QPushButton*>(mUi->pushButtonChat_2), mUi->pushButtonHistory_2})
        button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

void InRemoteAccessView::setupAndConnectChatView()
{
    mUi->chatView->bindDataForClientWithInput(objects(), mInquiryProjection, mLoggedOnUser);
    mUi->chatView->show();
    QObject::connect(mUi->chatView, &SingleChatView::amountChanged, this, &InRemoteAccessView::reconnectAmountChanged);
}

void InRemoteAccessView::setupHistoryView()
{
    mUi->historyView->bindDate(objects(), mInquiryProjection, mLoggedOnUser);
    mUi->historyView->show();
}

void InRemoteAccessView::bindDM()
{
    if (!mInquiryProjection)
        return;
    if (mInquiryProjection->supporterChangedEvent().connect(this, &InRemoteAccessView::updateStateInformation))
        updateStateInformation(mInquiryProjection->assignedSupporter());
    objects()->findCompanyAccountFromCompanyAccountNameIdentity(
        mInquiryProjection->companyNameIdentity(),
        inSessionTyped(bindExchangeAndSubscribeDO(&mCompanyAccount, this, &InRemoteAccessView::onCompanyAccountChanged)),
        bindClearAndUnsubscribeDO(&mCompanyAccount, this, &InRemoteAccessView::onCompanyAccountChanged));
    if (mInquiryProjection->sessionChangedEvent().connect(this, &InRemoteAccessView::onUpdateViewsOnSessionChanged))
        onUpdateViewsOnSessionChanged(mInquiryProjection->assignedSession());
    // Every other observer of the case refreshes once as well.
    mInquiryProjection->notifyChange();
}

void InRemoteAccessView::onCompanyAccountChanged()
{
    updateStateInformation(mInquiryProjection->assignedSupporter());
    udpateChatAndHistoryView();
}

void InRemoteAccessView::udpateChatAndHistoryView()
{
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(0);
    post2EventBus(AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
}

void InRemoteAccessView::updateStateInformation(const SmartPtr<Supporter>& supporter)
{
    updateCurrentSupporterForLifeSignCheck(supporter);
    if (supporter && mInquiryProjection->isAssignedSupporter(supporter))
        showSupporter(supporter);
    else
        showNoSupporter();
}

// A supporter with the role bit 0 has an avatar of his company; any other one that of his
// e-mail address.
void InRemoteAccessView::showSupporter(const SmartPtr<Supporter>& supporter)
{
    const std::string key =
        (supporter->supporterRole() & 1)
            ? Label_w_Gravatar::createAvatarObjectID(supporter->companyAccountNameIdentity().name(),
                                                     supporter->email())
            : supporter->email();
    const QString bucket = services() ? tools::getS3BucketUrl(*services()) : QString();
    mUi->labelSupporterGravatar->setEmailAddress(key, bucket, services(),
                                                 tools::createLinkForDefaultSupporterImage("70"));
    mUi->labelSupporterName->setText(inSessionText(supporter->displayName()));
    const bool withPhone = !supporter->phone().empty();
    mUi->labelPhone->setText(withPhone ? inSessionText(supporter->phone()) : QString());
    mUi->labelPhone->setVisible(withPhone);
    mUi->labelPhoneID->setVisible(withPhone);
}

void InRemoteAccessView::showNoSupporter()
{
    mUi->labelSupporterGravatar->setEmailAddress(std::string(), QString(), services(),
                                                 tools::createLinkForDefaultSupporterImage("70"));
    mUi->labelSupporterName->setText(QString());
    mUi->labelPhone->setText(QString());
    mUi->labelPhone->hide();
    mUi->labelPhoneID->hide();
}

// An empty supporter keeps the last one watched: a case that loses its supporter for a moment
// must still show that he is gone.
void InRemoteAccessView::updateCurrentSupporterForLifeSignCheck(const SmartPtr<Supporter>& supporter)
{
    if (supporter && supporter != mWatchedSupporter)
        mWatchedSupporter = supporter;
    if (!mWatchedSupporter)
        return;
    if (application::dm::User::mainLifeSignEquals(mWatchedSupporter->lifeSign(),
                                                  application::dm::life_sign::NotReachable)) {
        post2EventBus(AppEvent<application::ENTER_SHOW_SUPPORTER_DISCONNECT>::create());
        auto* dimmed = new QGraphicsOpacityEffect(this);
        dimmed->setOpacity(0.6);
        setGraphicsEffect(dimmed);
        setEnabled(false);
        return;
    }
    if (isWithActiveRemoteAccess())
        post2EventBus(AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create());
    else
        post2EventBus(AppEvent<application::ENTER_SHOW_CHAT>::create());
    setEnabled(true);
    setGraphicsEffect(nullptr);
}

void InRemoteAccessView::onUpdateViewsOnSessionChanged(const SmartPtr<application::dm::Session>& session)
{
    if (session) {
        post2EventBus(AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create());
        mUi->widgetStateView->show();
    } else if (mInquiryProjection->hasAssignedSupporter()) {
        post2EventBus(AppEvent<application::ENTER_SHOW_CHAT>::create());
        mUi->widgetStateView->hide();
    }
    bindTaxameterToView();
}

void InRemoteAccessView::bindTaxameterToView()
{
    SmartPtr<application::dm::Session> session = mInquiryProjection->assignedSession();
    if (!isWithActiveRemoteAccess() || !session) {
        exchangeAndSubscribeDO(SmartPtr<application::dm::Taxameter>(), &mTaxameter, this,
                               &InRemoteAccessView::updateTaxameterView);
        return;
    }
    findTaxameter(session->taxameterIdentity(),
                  inSessionTyped(bindExchangeAndSubscribeDO(&mTaxameter, this, &InRemoteAccessView::updateTaxameterView)),
                  bindClearAndUnsubscribeDO(&mTaxameter, this, &InRemoteAccessView::updateTaxameterView));
}

void InRemoteAccessView::findTaxameter(const std::string& identity, const Found& found, const Failed& failed)
{
    objects()->findDistributed(identity, found, failed);
}

void InRemoteAccessView::updateTaxameterView()
{
    if (isWithActiveRemoteAccess() && mTaxameter && mTaxameter->elapsedSeconds() != 0) {
        const auto seconds = static_cast<unsigned int>(mTaxameter->elapsedSeconds());
        mUi->labelTaxameter->setText(
            tr("Dauer") + ": " + QString::fromStdString(application::dm::DateTime::formatElapsedSeconds(seconds)));
        mUi->labelTaxameter->setMinimumSize(105, 0);
        mUi->line_2->show();
        return;
    }
    mUi->labelTaxameter->setText(QString());
    mUi->labelTaxameter->setMinimumSize(0, 0);
    mUi->line_2->hide();
}

void InRemoteAccessView::reconnectAmountChanged(int count)
{
    mUi->pushButtonChat->setChatCount(count);
    mUi->pushButtonChat_2->setChatCount(count);
    post2EventBus(AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(count));
}

void InRemoteAccessView::onToChat()
{
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(0);
}

void InRemoteAccessView::onToHistory()
{
    mUi->stackedWidgetChatAndHistory->setCurrentIndex(1);
}

// The view stays open either way: the session state removes it when the case is over.
void InRemoteAccessView::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (event->spontaneous())
        post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
    else
        startClosing();
}

// The asking and leaving of a case on closing belongs to the client's closing sequence, which
// is not built yet: until then closing the window during a case leaves it running.
void InRemoteAccessView::startClosing()
{
    hx::FullLog(hx::LogWarning) << "closing the client during a support case not built yet";
}

void InRemoteAccessView::dragEnterEvent(QDragEnterEvent* event)
{
    mDropHandler->dragEnterEvent(event);
}

void InRemoteAccessView::dropEvent(QDropEvent* event)
{
    mDropHandler->dropEvent(event);
}
