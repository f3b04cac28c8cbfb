// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "presentation/UI/InRemoteAccessView.h"

#include "applet/CloseClientHelper.h"

#include "domainmodel/values/DateTime.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/session/RemoteAccess.h"
#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "presentation/UI/DimmingEffect.h"
#include "presentation/UI/DownloadAndInstallRH.h"
#include "presentation/UI/DropEventHandler.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/HastyAnswerGuard.h"
#include "presentation/UI/InRemoteAccessStateView.h"
#include "presentation/UI/InRemoteAccessViewForm.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/ServerConnectionLoss.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "service/DownloadPercent.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "startup/Applet/AppEvent.h"
#include "tools/DefaultPictures.h"
#include "tools/Escaping.h"
#include "tools/Identifiers.h"
#include "tools/PeerTexts.h"
#include "tools/Fonts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using application::AppEvent;
using application::dm::LoggedOnUser;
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

// Gives the answer and empties it: a question is answered once.
void inSessionAnswerOnce(InRemoteAccessView::InstallAnswer& answer, int given)
{
    InRemoteAccessView::InstallAnswer once;
    once.swap(answer);
    if (!once.empty())
        once(given);
}

// Disabling a widget disables its child windows as well: a question open at that moment would
// stay modal without taking an answer and lock every window of the client. The windows that
// were enabled take input again.
void disableKeepingWindows(QWidget& widget)
{
    std::vector<QWidget*> windows;
    for (QWidget* child : widget.findChildren<QWidget*>())
        if (child->isWindow() && child->isEnabled())
            windows.push_back(child);
    widget.setEnabled(false);
    for (QWidget* window : windows)
        window->setEnabled(true);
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
      mDropHandler(new DropEventHandler(&repository, projection, user)),
      mConnectionLoss(new ServerConnectionLoss(repository, [this] { closeInstallQuestions(); }))
{
    setupUi();
    setupAndConnectChatView();
    setupHistoryView();
    bindDM();
}

InRemoteAccessView::~InRemoteAccessView()
{
    // The chat panel goes only with the widget base, after this destructor: its postings still
    // unread count as read now, while the buttons and the bus can take the 0, and it reaches
    // the view no more.
    mUi->chatView->unbindData();
    QObject::disconnect(mUi->chatView, nullptr, this, nullptr);
    mConnectionLoss.reset();
    disconnect_all();
    unhookCallbackToLoggedOnUser();
    // The dialogs go with the view: a question left unanswered closes as no longer askable.
    closeInstallQuestions();
    mUi.reset();
    mRemoteViewer.reset();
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
    mUi->chatView->bindDataForClientWithInput(*objects(), mInquiryProjection, mLoggedOnUser);
    mUi->chatView->show();
    QObject::connect(mUi->chatView, &SingleChatView::amountChanged, this, &InRemoteAccessView::reconnectAmountChanged);
}

void InRemoteAccessView::setupHistoryView()
{
    mUi->historyView->bindDate(*objects(), mInquiryProjection, mLoggedOnUser);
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
    hookCallbackToLoggedOnUser();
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
        // The dimming stays while the reports of a lost supporter follow one another: a new
        // effect at each would repaint the view and make it blink.
        if (!graphicsEffect())
            setGraphicsEffect(new DimmingEffect(this));
        disableKeepingWindows(*this);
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
    // Any change of the session looks its meter up anew: a retry still armed has nothing left to
    // do, and the next time-out waits the first pause again.
    mTaxameterRetry.stopAndResetPause();
    bindTaxameterToView();
    updateRemoteViewerVisibility();
    bindCurrentResourceToViewer(session);
    createRemoteViewer(session);
}

void InRemoteAccessView::bindCurrentResourceToViewer(const SmartPtr<application::dm::Session>& session)
{
    if (!mRemoteAccess) {
        if (!session)
            return;
        // A new object of this view's own, handed the session and the user before its creation
        // completes: only then does it follow the session's presenter.
        exchangeAndSubscribeDO(objects()->createLocalSingleton<application::dm::RemoteAccess>(
                                   mInquiryProjection->assignedSession(),
                                   SmartPtr<application::dm::User>(mLoggedOnUser.get())),
                               &mRemoteAccess, this, &InRemoteAccessView::onCurrentResource);
        return;
    }
    if (!session)
        exchangeAndSubscribeDO(SmartPtr<application::dm::RemoteAccess>(), &mRemoteAccess, this,
                               &InRemoteAccessView::onCurrentResource);
}

// The viewer is made hidden; the rule shows it.
void InRemoteAccessView::createRemoteViewer(const SmartPtr<application::dm::Session>& session)
{
    if (!mRemoteViewer) {
        if (session && mRemoteAccess)
            mRemoteViewer.reset(new ClientRemoteViewer(objects(), mInquiryProjection, mLoggedOnUser, mRemoteAccess));
        return;
    }
    if (!session)
        mRemoteViewer.reset();
}

void InRemoteAccessView::onCurrentResource()
{
    updateRemoteViewerVisibility();
}

void InRemoteAccessView::updateRemoteViewerVisibility()
{
    if (!mRemoteViewer)
        return;
    if (isWithActiveRemoteAccess() && isVisible() && mRemoteAccess && mRemoteAccess->presenterIsAvailable() &&
        !mRemoteAccess->iAmShower())
        mRemoteViewer->showMainWindow();
    else
        mRemoteViewer->hideMainWindow();
}

void InRemoteAccessView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateRemoteViewerVisibility();
}

void InRemoteAccessView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateRemoteViewerVisibility();
}

void InRemoteAccessView::bindTaxameterToView()
{
    const std::string named = namedMeter();
    if (named.empty()) {
        exchangeAndSubscribeDO(SmartPtr<application::dm::Taxameter>(), &mTaxameter, this,
                               &InRemoteAccessView::updateTaxameterView);
        return;
    }
    findTaxameter(
        named,
        whileMeterNamed(named, inSessionTyped(bindExchangeAndSubscribeDO(&mTaxameter, this,
                                                                         &InRemoteAccessView::updateTaxameterView))),
        whileMeterNamed(named, clearedThen(bindClearAndUnsubscribeDO(&mTaxameter, this,
                                                                     &InRemoteAccessView::updateTaxameterView),
                                           application::service::threadAffineCall(
                                               this, &InRemoteAccessView::onTaxameterLookupFailed))));
}

std::string InRemoteAccessView::namedMeter() const
{
    const SmartPtr<application::dm::Session> session = mInquiryProjection->assignedSession();
    return isWithActiveRemoteAccess() && session ? session->taxameterIdentity() : std::string();
}

// The store answers each lookup in its own time: the meter of a session the case has gone on
// from, or the time-out of its lookup, may come after the next session's meter was bound, and
// the customer would watch the left session's duration stand still, or none.
InRemoteAccessView::Found InRemoteAccessView::whileMeterNamed(const std::string& named, const Found& found)
{
    const auto run = application::service::threadAffineCall(this, &InRemoteAccessView::runWhileMeterNamed);
    return [run, named, found](const SmartPtr<application::dm::DomainObject>& object) {
        run(named, [found, object] { found(object); });
    };
}

InRemoteAccessView::Failed InRemoteAccessView::whileMeterNamed(const std::string& named, const Failed& failed)
{
    const auto run = application::service::threadAffineCall(this, &InRemoteAccessView::runWhileMeterNamed);
    return [run, named, failed](hx::ErrorID error) { run(named, [failed, error] { failed(error); }); };
}

void InRemoteAccessView::runWhileMeterNamed(const std::string& named, const boost::function<void()>& answer)
{
    if (namedMeter() == named)
        answer();
}

// Nothing else looks the meter up again before the session changes: until then the customer
// would see no duration. A store that timed out or sent an unreadable entry may answer a moment
// later.
void InRemoteAccessView::onTaxameterLookupFailed(hx::ErrorID error)
{
    if (application::service::storeMayAnswerLater(error))
        mTaxameterRetry.arm(application::service::threadAffineCall(this, &InRemoteAccessView::retryTaxameterLookup));
}

// A retry that a change of the session overtook has nothing to do: the change looked up itself.
void InRemoteAccessView::retryTaxameterLookup()
{
    if (mTaxameterRetry.fired())
        bindTaxameterToView();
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

// The user may post a hook's call to a later turn: a view gone by then answers nothing.
void InRemoteAccessView::hookCallbackToLoggedOnUser()
{
    if (!mLoggedOnUser)
        return;
    QPointer<InRemoteAccessView> self(this);
    mLoggedOnUser->hookAskForAllowInstall([self](const LoggedOnUser::AnswerCallback& answer) {
        if (self)
            self->askForAllowInstallRemoteHostEvent([answer](int given) {
                answer(static_cast<application::dm::User::UserAnswer>(given));
            });
    });
    mLoggedOnUser->hookStartDownloadAndInstallRH(
        [self](const application::dm::CompanyAccountNameIdentity& company, const LoggedOnUser::Success& success,
               const LoggedOnUser::Failure& failure) {
            if (self)
                self->startDownloadAndInstallRH(company, success, failure);
        });
    mLoggedOnUser->hookToolDeployProgress([self](const std::string& tool, const boost::function<void()>& cancel) {
        return self ? self->createProgressCallback(tool, cancel) : boost::function<void(int64_t, int64_t)>();
    });
}

void InRemoteAccessView::unhookCallbackToLoggedOnUser()
{
    if (!mLoggedOnUser)
        return;
    mLoggedOnUser->unhookAskForAllowInstall();
    mLoggedOnUser->unhookStartDownloadAndInstallRH();
    mLoggedOnUser->unhookToolDeployProgress();
}

void InRemoteAccessView::askForAllowInstallRemoteHostEvent(const InstallAnswer& answer)
{
    const auto open = std::make_shared<InstallAnswer>(answer);
    mOpenInstallQuestions.erase(std::remove_if(mOpenInstallQuestions.begin(), mOpenInstallQuestions.end(),
                                               [](const auto& question) { return question.answer->empty(); }),
                                mOpenInstallQuestions.end());
    const QString text = tools::leftToRightSentence(
        QObject::tr("%1 möchte auf diesem Rechner einen Rareri-Doza installieren. Während der "
                    "Installation kommt es zu einer kurzzeitigen notwendigen Unterbrechung der "
                    "quvenal Fernwartung.")
            .replace("%1", tools::peerPartOfSentence(supporterName())));
    const QString bucket = services() ? tools::getS3BucketUrl(*services()) : QString();
    QUVbasicDialog* dialog = QUVbasicDialog::showYesNoDialog(
        this, QObject::tr("Installation des Rareri-Doza"), labelForQuestionBySupporter(), text,
        [open] { inSessionAnswerOnce(*open, 0); }, [open] { inSessionAnswerOnce(*open, 1); }, services(), bucket);
    // The supporter's question comes when he sends it, perhaps amid the customer's chat line.
    HastyAnswerGuard::guard(dialog);
    mOpenInstallQuestions.push_back({dialog, open});
}

// Every question still open closes answered as no longer askable, which the supporter's session
// does not log as the person's cancellation; one whose call went with the server connection must
// not start an installation later with its "Ja".
void InRemoteAccessView::closeInstallQuestions()
{
    for (const OpenInstallQuestion& question : std::exchange(mOpenInstallQuestions, {})) {
        if (question.dialog)
            question.dialog->resetInstance();
        inSessionAnswerOnce(*question.answer, application::dm::User::NotAskable);
    }
}

// The setup gets the company as one argument of its own and "/InSessionInstall" as another:
// a company name never becomes part of a command line. A failed installation closes the
// progress window as well.
void InRemoteAccessView::startDownloadAndInstallRH(const application::dm::CompanyAccountNameIdentity& company,
                                                    const boost::function<void(const std::string&)>& success,
                                                    const boost::function<void(hx::ErrorID)>& failure)
{
    mInstallProgress = DownloadAndInstallRH::create();
    SmartPtr<application::dm::InstallRemoteHostService> installer =
        objects()->instance<application::dm::InstallRemoteHostService>();
    if (!installer) {
        mInstallProgress->stop();
        if (!failure.empty())
            failure(hx::hx_NotSupportedFeature);
        return;
    }
    boost::weak_ptr<DownloadAndInstallRH> progress = mInstallProgress;
    installer->set([progress](int percent) {
        if (auto shown = progress.lock())
            shown->newValue(percent);
    });
    installer->set(application::dm::InstallRemoteHostService::inSessionArguments(company.name()));
    installer->setStopProgressCallback([progress] {
        if (auto shown = progress.lock())
            shown->stop();
    });
    // The installer answers each request once (at its end, at a cancel, or refused when a next
    // request comes first), 0 after a success the request has heard.
    installer->start(success, [progress, failure](hx::ErrorID error) {
        if (auto shown = progress.lock())
            shown->stop();
        if (error != hx::NoError && !failure.empty())
            failure(error);
    });
    mInstallProgress->show([installer] { installer->cancelDownload(); });
}

// The dialog opens when the supporter's tool starts to arrive, perhaps amid the customer's chat
// line, and its one button cancels: a Return or blank typed on must not press it unread.
void InRemoteAccessView::showToolPreparation(QUVbasicDialog* dialog)
{
    if (dialog->isVisible())
        return;
    dialog->show();
    HastyAnswerGuard::guard(dialog);
}

// Reports after the dialog closed at the total, and reports without a total, set nothing.
boost::function<void(int64_t, int64_t)> InRemoteAccessView::createProgressCallback(const std::string& toolName,
                                                                                  const boost::function<void()>& cancel)
{
    const QString tool = QString::fromUtf8(toolName.c_str(), static_cast<int>(toolName.size()));
    // The supporter names the tool; the dialog's text is rich text whose links open the browser,
    // and the window manager draws its title as it is given.
    QPointer<QUVbasicDialog> dialog = QUVbasicDialog::progressCreate(
        this, tools::withDirectionControlsVisible(tool), QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelInfo),
        tools::leftToRightSentence(
            tr("%0 wird vorbereitet").replace("%0", tools::peerPartOfSentence(tool.toHtmlEscaped()))),
        QUVbasicDialog::Action(cancel), 100);
    // The closed dialog may linger until it is deleted: a report after the end must not show it again.
    auto ended = std::make_shared<bool>(false);
    return [dialog, ended](int64_t received, int64_t total) {
        if (!dialog || *ended || total <= 0)
            return;
        const int percent = application::service::wholePercentOf(received, total);
        *ended = percent >= 100;
        if (!*ended)
            showToolPreparation(dialog);
        QUVbasicDialog::progressSet(dialog, percent);
    };
}

QString InRemoteAccessView::labelForQuestionBySupporter() const
{
    SmartPtr<Supporter> supporter = mInquiryProjection ? mInquiryProjection->assignedSupporter() : SmartPtr<Supporter>();
    if (mInquiryProjection && mInquiryProjection->hasAssignedSupporter() && supporter) {
        const QString email = inSessionText(supporter->email());
        if (tools::isEmailAddress(email))
            return email;
    }
    return QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelQuestion);
}

// The dialog shows rich text: a name's markup characters are escaped.
QString InRemoteAccessView::supporterName() const
{
    SmartPtr<Supporter> supporter = mInquiryProjection ? mInquiryProjection->assignedSupporter() : SmartPtr<Supporter>();
    if (mInquiryProjection && mInquiryProjection->hasAssignedSupporter() && supporter &&
        !supporter->displayName().empty()) {
        std::string escaped;
        std::makeStringXMLConform(escaped, supporter->displayName());
        return inSessionText(escaped);
    }
    return QObject::tr("Ihr Supporter:");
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

// The client's closing sequence asks, leaves the case and then posts the close of the view.
void InRemoteAccessView::startClosing()
{
    if (!mCloseClientHelper)
        mCloseClientHelper = SmartPtr<CloseClientHelper>(
            new CloseClientHelper(this, *objects(), *eventBus(), mLoggedOnUser, mInquiryProjection));
    mCloseClientHelper->startClosing();
}

void InRemoteAccessView::dragEnterEvent(QDragEnterEvent* event)
{
    mDropHandler->dragEnterEvent(event);
}

void InRemoteAccessView::dropEvent(QDropEvent* event)
{
    mDropHandler->dropEvent(event);
}
