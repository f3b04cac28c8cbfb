#include "presentation/UI/StartView.h"

#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/UI/AGBs.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/LinkFocus.h"
#include "presentation/UI/ClientViewResources.h"
#include "presentation/UI/StartViewForm.h"
#include "presentation/UI/TextTools.h"
#include "presentation/UI/UnbrokenRuns.h"
#include "presentation/UI/WrongPasswordPause.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "tools/ConstantTime.h"
#include "tools/Fonts.h"
#include "tools/HtmlSnippets.h"
#include "tools/Identifiers.h"
#include "tools/PeerTexts.h"
#include "tools/StyleSheets.h"

#include <QCloseEvent>
#include <utility>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>


using application::AppEvent;
using application::dm::CompanyAccount;

namespace {

constexpr int cStartViewHeight = 336;
constexpr int cStartViewCaseInputHeight = 440;
const char* const cStartViewFoundColour = "#a1cf00";
const char* const cStartViewErrorColour = "#c92f06";
const char* const cStartViewPendingColour = "#f0aa00";
const char* const cStartViewTick = ":/client/check_green.png";
const char* const cStartViewFilledColour = "#c7c7c4";

// The company names itself: its name is shown as text, never as markup, and set apart from the
// sentence, so that a control in it that turns the text after it turns nothing around.
QString startViewCompanyInSentence(const std::string& name)
{
    return tools::peerPartOfSentence(tools::textUpToNul(name)).toHtmlEscaped();
}

// Whether the field's own validator would let the text be typed.
bool startViewFieldAccepts(const QLineEdit* field, const std::string& text)
{
    QString candidate = QString::fromUtf8(text.c_str());
    int position = 0;
    return field->validator() && field->validator()->validate(candidate, position) != QValidator::Invalid;
}

// The tick tells that the typed ID is known; a screen reader hears that by the tick's name.
void showTick(QLabel* tick, bool shown, const QString& name)
{
    tick->setPixmap(shown ? QPixmap(cStartViewTick) : QPixmap());
    tick->setAccessibleName(shown ? name : QString());
}

// A terms notice is a Tab stop only while it shows its link.
void showTermsNotice(QLabel* notice, const QString& text)
{
    notice->setText(text);
    presentation::takeFocusOnlyForLinks(notice);
}

} // namespace

StartView::StartView(application::service::DO_Repository& repository, application::EventBus& bus,
                     hx::commandLineInterface* commandLine, QWidget* parent)
    : StartView(repository, bus, commandLine, nullptr, parent)
{
}

StartView::StartView(application::service::DO_Repository& repository, application::EventBus& bus,
                     hx::commandLineInterface* commandLine, std::unique_ptr<StartViewLookups> lookups,
                     QWidget* parent)
    : QWidget(parent),
      DM_AccessTools(&repository),
      EventBusEndpoint(&bus, cHistory),
      mCommandLine(commandLine),
      mConfiguration(repository.instance<application::dm::Configuration>()),
      mLocalComputer(repository.instance<application::dm::LocalComputer>()),
      mDesiredConnection(repository.instance<application::dm::DesiredConnection>()),
      mViewModel(repository, std::move(lookups))
{
    initClientViewResources();
    // Each wrong session password makes the customer wait longer before the next try.
    mPasswordPause.reset(new WrongPasswordPause(
        [this](const std::string& typed) { return hx::equalInConstantTime(typed, mPromptedPassword); }));
    setupUI();
    showStartRemoteSupport();
    presetConnectionID();
    bindDM_Events();
    onChangedModel();
    setupFontSizes();
    setupButtonAttributes();
    QObject::connect(mUi->labelAGBLinks, &QLabel::linkActivated, this, &StartView::onAGBLinkClicked);
    // Inside a window the "Support-Anfrage" page waits for the window's first show.
    if (!parentWidget())
        setupRequestPage();
}

StartView::~StartView()
{
    disconnect_all();
    mAGBs.reset();
    delete mUi;
    mUi = nullptr;
}

void StartView::setupUI()
{
    mUi = new Ui_StartView;
    mUi->setupUi(this);
    // A session number: digits and blanks, an upper-case S only first; a company ID likewise
    // with an F. Shorter texts may be typed, anything else is refused while typing.
    mUi->lineEditRemoteSupportId->setValidator(new QRegExpValidator(
        QRegExp("(^S|\\s|[0-9]){12}", Qt::CaseSensitive, QRegExp::RegExp), mUi->lineEditRemoteSupportId));
    mUi->lineEditRemoteSupportId->installEventFilter(this);
    setStyleSheet(styleSheet() + QString::fromStdString(tools::getContextMenuStyle()));
}

void StartView::setupFontSizes()
{
    tools::keepWholeTextShown(mUi->lineEditRemoteSupportId, 16);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             mUi->label_2, mUi->pushButtonStartRemoteSupport, mUi->pushButtonRemoteSupport_2,
             mUi->pushButtonSupportRequest_2, mUi->labelInputHint, mUi->labelAGBLinks, mUi->labelWrongSessionId})
        tools::setPixelSizeTo(widget, 14);
}

void StartView::setupButtonAttributes()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{
             mUi->pushButtonRemoteSupport_2, mUi->pushButtonSupportRequest_2, mUi->pushButtonStartRemoteSupport})
        widget->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

// The page behind the first is built, styled and laid out only once it may be needed: before
// the first window its widgets would take about 1.5 ms of the start.
void StartView::setupRequestPage()
{
    if (mUi->pageRequestSupport)
        return;
    mUi->setupRequestSupportPage(this);
    setupRequestPageInputs();
    setupRequestPageLook();
    QObject::connect(mUi->labelCompanyAgbLink, &QLabel::linkActivated, this, &StartView::onCompanyAGBLinkClicked);
    updateRequestPage();
}

void StartView::setupRequestPageInputs()
{
    for (QLabel* hint : {mUi->labelClientCompanyHint, mUi->labelClientNameHint, mUi->labelClientPhoneHint})
        hint->hide();
    tools::setStylesheetForScrollbarInTextInput(mUi->textEditSupportRequest->verticalScrollBar(),
                                                "inputBoxVerticalScrollBar");
    text_runs::wrapAnywhereWhileRunsAreLong(*mUi->textEditSupportRequest);
    mUi->lineEditCompanyId->setValidator(new QRegExpValidator(
        QRegExp("(^F|\\s|[0-9]){14}", Qt::CaseSensitive, QRegExp::RegExp), mUi->lineEditCompanyId));
    mUi->lineEditCompanyId->installEventFilter(this);
    mUi->lineEditCompanyId->setText(tools::formatCompanyIDforUI(mPreferredCompany));
}

void StartView::setupRequestPageLook()
{
    tools::keepWholeTextShown(mUi->lineEditCompanyId, 16);
    for (QWidget* widget : std::initializer_list<QWidget*>{mUi->labelClientCompanyHint, mUi->labelClientNameHint,
                                                           mUi->labelClientPhoneHint, mUi->label_16})
        tools::setPixelSizeTo(widget, 12);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             mUi->pushButtonRemoteSupport, mUi->pushButtonSupportRequest, mUi->label_15, mUi->pushButtonRequestSupport,
             mUi->label_23, mUi->label_17, mUi->lineEditClientCompany, mUi->label_19, mUi->lineEditClientName,
             mUi->label_20, mUi->lineEditClientPhone, mUi->label_24, mUi->textEditSupportRequest,
             mUi->pushButtonAbortSupportRequest, mUi->pushButtonCreateSupportRequest, mUi->labelRequestSupportHint,
             mUi->labelCompanyAgbLink})
        tools::setPixelSizeTo(widget, 14);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             mUi->pushButtonRemoteSupport, mUi->pushButtonSupportRequest, mUi->pushButtonRequestSupport,
             mUi->pushButtonCreateSupportRequest, mUi->pushButtonAbortSupportRequest})
        widget->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

// On the turn after the window's first show: the window is on the screen by then.
void StartView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!mUi->pageRequestSupport)
        QTimer::singleShot(0, this, [this] { setupRequestPage(); });
}

void StartView::bindDM_Events()
{
    const auto thread = hx::threading::currentThreadInfo();
    // Every connect or disconnect of the server restarts the look-ups.
    objects()->changedConnectionEvent().connect(this, &StartView::updateViewModel, thread);
    mViewModel.getChangeEvent().connect(this, &StartView::onChangedModel, thread);
    mViewModel.notifyChange();
    mDesiredConnection->getChangeEvent().connect(this, &StartView::onChangedModel, thread);
    mDesiredConnection->notifyChange();
    mLocalComputer->getChangeEvent().connect(this, &StartView::onChangedModel, thread);
    mLocalComputer->notifyChange();
}

// The computer record exists only once the local computer has found it; it is observed from
// the first refresh after that, once.
void StartView::connectToComputer()
{
    if (mComputerObserved)
        return;
    SmartPtr<application::dm::Computer> computer = mLocalComputer->computer();
    if (!computer)
        return;
    computer->getChangeEvent().connect(this, &StartView::onChangedModel, hx::threading::currentThreadInfo());
    computer->notifyChange();
    mComputerObserved = true;
}

void StartView::onChangedModel()
{
    closePasswordPromptOfLeftCase();
    updateEnterSessionButton();
    updateEnterSessionInput();
    enterAutomaticallyOnce();
    continueWaitingEntry();
    updateAGBLinks();
    updateRequestPage();
    toogleStartAdhocTab();
    connectToComputer();
}

void StartView::updateEnterSessionButton()
{
    mUi->pushButtonStartRemoteSupport->setEnabled(mViewModel.hasOpenInquiry());
}

void StartView::updateEnterSessionInput()
{
    QLineEdit* field = mUi->lineEditRemoteSupportId;
    const bool found = mViewModel.hasOpenInquiry();
    showTick(mUi->labelRAIDCorrect, found, tr("Fernwartungs-ID gültig"));
    if (found) {
        showSessionNumberMessage(QString());
        tools::setBorderColorByPalette(field, QColor(cStartViewFoundColour));
        return;
    }
    if (sessionNumberIsInvalid()) {
        showSessionNumberMessage(tr("Die von Ihnen eingegebene Fernwartungs-ID ist ungültig."));
        tools::setBorderColorByPalette(field, QColor(cStartViewErrorColour));
        return;
    }
    showSessionNumberMessage(QString());
    tools::setBorderColorByPalette(field, QColor(cStartViewPendingColour));
}

// The message line below; a screen reader in the field, which sees no border colour, hears it
// as the field's description.
void StartView::showSessionNumberMessage(const QString& message)
{
    mUi->labelWrongSessionId->setText(message);
    mUi->lineEditRemoteSupportId->setAccessibleDescription(message);
}

// Too long, or well-formed but unknown to a server that is reachable.
bool StartView::sessionNumberIsInvalid() const
{
    if (sessionIdentity().name().size() > application::dm::SessionIdDeEncoderPolicy::cLength)
        return true;
    return ViewModel::sessionIdHasValidFormat(sessionIdentity()) &&
           mDesiredConnection->getCurrentConnectionState() == application::dm::ONLINE &&
           mViewModel.lookupState() == ViewModel::InquiryNotFound;
}

// A process started for exactly this session number enters it by itself, once: later refreshes
// of the same case must not join it again or open a second password prompt.
void StartView::enterAutomaticallyOnce()
{
    if (mAutoEntered || !mViewModel.hasOpenInquiry() || !mConfiguration ||
        !mConfiguration->useAutoConnectFor(sessionIdentity().name()))
        return;
    mAutoEntered = true;
    onTryEnterSession();
}

// "Starten" waits for the company owning the case: it goes on when the company has arrived and
// ends when its look-up failed or the number was changed meanwhile.
void StartView::continueWaitingEntry()
{
    if (mWaitingEntry.empty())
        return;
    if (mWaitingEntry != sessionIdentity() || mViewModel.contactedCompanyNotFound()) {
        mWaitingEntry.clear();
        return;
    }
    if (!mViewModel.getContactedCompany())
        return;
    mWaitingEntry.clear();
    onTryEnterSession();
}

bool StartView::companyTermsActive() const
{
    SmartPtr<CompanyAccount> company = mViewModel.getContactedCompany();
    return company && company->AGBsAreActive();
}

void StartView::updateAGBLinks()
{
    if (!companyTermsActive()) {
        showTermsNotice(mUi->labelAGBLinks, QString());
        mUi->labelInputHint->show();
        mUi->labelWrongSessionId->show();
        return;
    }
    mUi->labelInputHint->hide();
    mUi->labelWrongSessionId->hide();
    const QString name = startViewCompanyInSentence(mViewModel.getContactedCompany()->name());
    showTermsNotice(mUi->labelAGBLinks, tr("Klicken Sie auf 'Starten' und akzeptieren Sie somit die %1 von %2.")
                                            .arg(tools::link("Open_AGBs", tr("Support-Bedingungen"), "#ffaa00"), name));
}

void StartView::updateRequestPage()
{
    if (!mUi->pageRequestSupport)
        return;
    updateCreateSupportRequestButton();
    updateCreateSupportRequestInput();
    updateRequestTermsNotice();
}

void StartView::updateCreateSupportRequestButton()
{
    mUi->pushButtonRequestSupport->setEnabled(mViewModel.hasRequestedCompany());
}

void StartView::updateCreateSupportRequestInput()
{
    const bool known = mViewModel.hasRequestedCompany();
    showTick(mUi->labelCIDCorrect, known, tr("Firmen-ID gültig"));
    tools::setBorderColorByPalette(mUi->lineEditCompanyId,
                                   QColor(known ? cStartViewFoundColour : cStartViewPendingColour));
}

void StartView::updateRequestTermsNotice()
{
    SmartPtr<CompanyAccount> company = mViewModel.getRequestedCompany();
    if (!company || !company->AGBsAreActive()) {
        showTermsNotice(mUi->labelCompanyAgbLink, QString());
        mUi->labelRequestSupportHint->show();
        return;
    }
    mUi->labelRequestSupportHint->hide();
    const QString name = startViewCompanyInSentence(company->name());
    showTermsNotice(mUi->labelCompanyAgbLink,
                    tr("Klicken Sie auf 'Erstellen' und akzeptieren Sie somit die %1 von %2.")
                        .arg(tools::link("Open_AGBs", tr("Support-Bedingungen"), "#ffaa00"), name));
}

void StartView::toogleStartAdhocTab()
{
    QStackedWidget* pages = mUi->stackedWidget;
    if (mLocalComputer->isAdHocSessionForbidden()) {
        setupRequestPage();
        mUi->pushButtonRemoteSupport->setEnabled(false);
        mUi->pushButtonRemoteSupport->setText(QString());
        if (pages->indexOf(mUi->pageStartRemoteSupport) < 0)
            return;
        // A request tab already shown stays as it is, with the focus in the field being typed in.
        const bool requestShown = pages->currentWidget() == mUi->pageRequestSupport;
        pages->removeWidget(mUi->pageStartRemoteSupport);
        pages->setCurrentWidget(mUi->pageRequestSupport);
        if (!requestShown)
            showRequestSupportPageReached();
        return;
    }
    if (pages->indexOf(mUi->pageStartRemoteSupport) < 0)
        pages->insertWidget(0, mUi->pageStartRemoteSupport);
    if (!mUi->pageRequestSupport)
        return;
    mUi->pushButtonRemoteSupport->setEnabled(true);
    mUi->pushButtonRemoteSupport->setText(tr("Fernwartung"));
}

void StartView::onTryEnterSession()
{
    const application::dm::SessionNameIdentity session = sessionIdentity();
    SmartPtr<application::dm::ProductVersion> version = objects()->instanceOfProductVersion();
    const unsigned int carried =
        application::dm::SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(session.name());
    if (!version || carried != static_cast<unsigned int>(version->majorVersion())) {
        post2EventBus(AppEvent<application::SWITCH_PRODUCT_GENERATION, std::string>::create(std::string(session)));
        return;
    }
    if (!mViewModel.getContactedCompany()) {
        // Waits for the model's next announcement instead of asking on every turn; a company
        // that cannot be found ends the attempt.
        if (!mViewModel.contactedCompanyNotFound())
            mWaitingEntry = session;
        return;
    }
    if (!mViewModel.hasOpenInquiry())
        return;
    // The start screen stays until the computer has taken the case: pressed again meanwhile,
    // "Starten" neither asks for the password again nor joins a second time.
    if (mJoinedInquiry && mJoinedInquiry == mViewModel.getInquiry())
        return;
    mEnteredInquiry = mViewModel.getInquiry();
    if (!mEnteredInquiry->password().empty()) {
        createAndShowSessionPasswordRequest();
        return;
    }
    openInquiryOfSession(false);
}

// The server offers no check of the session password, so it is compared here: in constant
// time, never logged, and with a growing pause after each wrong entry.
void StartView::createAndShowSessionPasswordRequest()
{
    mPromptedPassword = mEnteredInquiry->password();
    mPasswordPrompt = GetVerifiedPasswordFromUser::createAndShow(
        this, QObject::tr("Passwortabfrage"), QObject::tr("Diese Fernwartung ist durch ein Passwort gesichert."),
        QString(),
        tools::color(0xff0000,
                     QObject::tr("Das Passwort für diese Fernwartung ist falsch, bitte geben Sie das richtige ein.")),
        [this](const std::string& typed) { return mPasswordPause->verify(typed); },
        hx::delegate::guardedCall(this, &StartView::openInquiryOfSession),
        [this] { return mPasswordPause->msUntilNextTry(); });
}

// A prompt whose case closed, or whose number a second start replaced in the field, asks for
// nothing that can be joined: the other case's password would count there as a wrong one, and
// lengthen the pause before the next try.
void StartView::closePasswordPromptOfLeftCase()
{
    const boost::shared_ptr<GetVerifiedPasswordFromUser> prompt = mPasswordPrompt.lock();
    if (!prompt || (mEnteredInquiry && mEnteredInquiry == mViewModel.getInquiry() && mEnteredInquiry->isOpen()))
        return;
    mEnteredInquiry.reset();
    mPromptedPassword.clear();
    prompt->resetInstance();
}

void StartView::openInquiryOfSession(bool)
{
    mPromptedPassword.clear();
    // A number handed over, or the case closing, while the password prompt was open leaves
    // nothing to join: the password was asked for that case only.
    const SmartPtr<application::dm::Inquiry> inquiry = std::move(mEnteredInquiry);
    if (!inquiry || inquiry != mViewModel.getInquiry() || !mViewModel.hasOpenInquiry())
        return;
    SmartPtr<application::dm::LoggedOnUser> user = mLocalComputer->loggedOnUserPtr();
    // The applet notices the membership through the local computer and changes the screen.
    if (user) {
        mJoinedInquiry = inquiry;
        const boost::function<void(const SmartPtr<application::dm::Inquiry>&, hx::ErrorID)> refused =
            hx::delegate::guardedCall(this, &StartView::onJoinRefused);
        user->attendCaseBeingJoined(inquiry, [] {}, [refused, inquiry](hx::ErrorID error) { refused(inquiry, error); });
    }
    SmartPtr<application::dm::LogEventService> log = objects()->instance<application::dm::LogEventService>();
    if (!log)
        return;
    const std::vector<std::string> participant{user ? user->displayName() : std::string()};
    log->logEvent()(application::dm::LogEvent{application::dm::LOG_SESSION_PARTICIPANT_ADDED, participant});
    // "Starten" under the terms notice counts as accepting the company's support terms.
    if (companyTermsActive())
        log->logEvent()(application::dm::LogEvent{application::dm::LOG_SESSION_PARTICIPANT_ACCEPTED_AGB, participant});
}

// A join the server refused may be tried again with "Starten".
void StartView::onJoinRefused(const SmartPtr<application::dm::Inquiry>& inquiry, hx::ErrorID error)
{
    hx::FullLog(hx::LogWarning) << "joining the support case failed due to " << error;
    if (mJoinedInquiry == inquiry)
        mJoinedInquiry.reset();
}

void StartView::presetConnectionID()
{
    // Read once: the company field, filled when the request page is built (maybe hours later, after
    // a start hidden in the tray), shows the company the model acts for even if the setting changed.
    mPreferredCompany = mConfiguration ? mConfiguration->getPreferedCompanyAccount() : std::string();
    mViewModel.setCompanyName(mPreferredCompany);
    // The stored connect ID is used once; the view hears its own event on the bus.
    const std::string stored = mConfiguration ? mConfiguration->getDefaultConnectId() : std::string();
    post2EventBus(AppEvent<application::CONNECT_TO_EVENT, std::string>::create(stored));
    if (mConfiguration)
        mConfiguration->setDefaultConnectId("");
}

void StartView::tryPresetConnectionID(const std::string& id)
{
    if (id.empty())
        return;
    std::string raw = id;
    const bool companyId = tools::extractRawCompanyID(&raw);
    if (companyId)
        setupRequestPage();
    // A connect ID from another process or the settings is taken only as the field would take
    // it typed.
    if (!startViewFieldAccepts(companyId ? mUi->lineEditCompanyId : mUi->lineEditRemoteSupportId, id)) {
        hx::FullLog(hx::LogWarning) << "a connect ID that is no session number or company ID was dropped";
        return;
    }
    if (companyId)
        presetCompanyID(id);
    else
        presetSessionID(id);
}

void StartView::presetCompanyID(const std::string& id)
{
    setupRequestPage();
    tools::setText(mUi->lineEditCompanyId, id);
    mViewModel.setCompanyName(id);
    showStartRemoteSupport();
}

void StartView::presetSessionID(const std::string& id)
{
    tools::setText(mUi->lineEditRemoteSupportId, id);
    mViewModel.setSessionName(id);
    showStartRemoteSupport();
}

void StartView::showStartRemoteSupport()
{
    mUi->stackedWidget->setCurrentIndex(0);
    mUi->lineEditRemoteSupportId->setFocus(Qt::OtherFocusReason);
    // Once more after the window has been shown and activated.
    QTimer::singleShot(0, mUi->lineEditRemoteSupportId, SLOT(setFocus()));
    post2EventBus(AppEvent<application::ENTER_SHOW_START_REMOTE_SUPPORT>::create());
    post2EventBus(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(
        SmartPtr<CompanyAccount>()));
}

void StartView::onShowStartRemoteSupport()
{
    showStartRemoteSupport();
}

void StartView::onShowRequestSupport()
{
    setupRequestPage();
    mUi->stackedWidget->setCurrentIndex(1);
    showRequestSupportPageReached();
}

// A request being written stays in sight when its tab is shown again: the company-ID page only
// while no company was taken for it.
void StartView::showRequestSupportPageReached()
{
    if (mUi->stackedWidget_2->currentIndex() == 0)
        showRequestSupport_CompanyIdInput();
    else
        showRequestSupport_CaseInput();
}

void StartView::showRequestSupport_CompanyIdInput()
{
    mUi->stackedWidget_2->setCurrentIndex(0);
    mUi->lineEditCompanyId->setFocus(Qt::OtherFocusReason);
    post2EventBus(AppEvent<application::ENTER_SHOW_START_REQUEST_SUPPORT>::create());
    post2EventBus(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(
        SmartPtr<CompanyAccount>()));
}

void StartView::showRequestSupport_CaseInput()
{
    mUi->stackedWidget_2->setCurrentIndex(1);
    mUi->lineEditClientCompany->setFocus(Qt::OtherFocusReason);
    post2EventBus(AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
    post2EventBus(AppEvent<application::ENTER_SHOW_INPUT_SUPPORT_REQUEST>::create());
    post2EventBus(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(
        mViewModel.getRequestedCompany()));
}

void StartView::onChangedCompanyId(const QString& text)
{
    mViewModel.setCompanyName(tools::identifierFieldText(text));
}

void StartView::onTryRequestSupport()
{
    if (!mUi->pushButtonRequestSupport->isEnabled() || !mViewModel.hasRequestedCompany())
        return;
    // The next start screen offers this company again.
    if (mConfiguration)
        mConfiguration->setPreferedCompanyAccount(mViewModel.getCompanyName().name());
    showRequestSupport_CaseInput();
}

// Marks every required field, filled or not, so that the customer sees all gaps at once.
bool StartView::isSupportRequestDataValid()
{
    bool valid = true;
    const std::pair<QLineEdit*, QLabel*> fields[] = {{mUi->lineEditClientCompany, mUi->labelClientCompanyHint},
                                                     {mUi->lineEditClientName, mUi->labelClientNameHint},
                                                     {mUi->lineEditClientPhone, mUi->labelClientPhoneHint}};
    for (const auto& [field, hint] : fields) {
        const bool filled = !field->text().isEmpty();
        hint->setVisible(!filled);
        tools::setBorderColorByPalette(field, QColor(filled ? cStartViewFilledColour : cStartViewErrorColour));
        valid = valid && filled;
    }
    return valid;
}

void StartView::onTryCreateSupportRequest()
{
    if (isSupportRequestDataValid())
        createInquiry();
}

void StartView::createInquiry()
{
    disableSupportRequestViewButtons();
    StartViewSupportRequest request;
    request.company = mUi->lineEditClientCompany->text().toUtf8().toStdString();
    request.name = mUi->lineEditClientName->text().toUtf8().toStdString();
    request.phone = mUi->lineEditClientPhone->text().toUtf8().toStdString();
    request.text = mUi->textEditSupportRequest->toPlainText().toUtf8().toStdString();
    request.title = tr("Support-Anfrage").toUtf8().toStdString();
    hx::delegate::signal<void(const SmartPtr<application::dm::Inquiry>&)> created;
    created.connect(this, &StartView::onInquiryCreated, hx::threading::currentThreadInfo());
    hx::delegate::signal<void(hx::ErrorID)> failed;
    failed.connect(this, &StartView::onInquiryCreationFailed, hx::threading::currentThreadInfo());
    mViewModel.createInquiryByClient(mLocalComputer->loggedOnUserPtr(), request, created, failed);
}

// The applet notices the new case through the local computer and changes the screen.
void StartView::onInquiryCreated(const SmartPtr<application::dm::Inquiry>&) {}

// The input stays as it was, so that the customer can send it again.
void StartView::onInquiryCreationFailed(hx::ErrorID error)
{
    hx::FullLog(hx::LogWarning) << "creating the support request failed due to " << error;
    enableSupportRequestViewButtons();
}

void StartView::onAbortSupportRequest()
{
    resetCaseInput();
    showRequestSupport_CompanyIdInput();
}

void StartView::resetCaseInput()
{
    for (QLabel* hint : {mUi->labelClientCompanyHint, mUi->labelClientNameHint, mUi->labelClientPhoneHint})
        hint->hide();
    for (QLineEdit* field : {mUi->lineEditClientCompany, mUi->lineEditClientName, mUi->lineEditClientPhone}) {
        tools::setBorderColorByPalette(field, QColor(cStartViewFilledColour));
        field->clear();
    }
    mUi->textEditSupportRequest->clear();
}

void StartView::enableSupportRequestViewButtons()
{
    mUi->pushButtonCreateSupportRequest->setEnabled(true);
    mUi->pushButtonAbortSupportRequest->setEnabled(true);
}

void StartView::disableSupportRequestViewButtons()
{
    mUi->pushButtonCreateSupportRequest->setEnabled(false);
    mUi->pushButtonAbortSupportRequest->setEnabled(false);
}

void StartView::onCompanyAGBLinkClicked(const QString&)
{
    showTermsOf(mViewModel.getRequestedCompany());
}

void StartView::onChangedSessionNumber(const QString& text)
{
    mViewModel.setSessionName(tools::identifierFieldText(text));
}

void StartView::onAGBLinkClicked(const QString&)
{
    showTermsOf(mViewModel.getContactedCompany());
}

// The terms window of the company, in place of the one shown before.
void StartView::showTermsOf(const SmartPtr<CompanyAccount>& company)
{
    if (!company)
        return;
    mAGBs = AGBs::createViewWidgetForCompanyAGBs(this, company);
    mAGBs->show();
}

bool StartView::hide()
{
    const bool wasVisible = isVisible();
    QWidget::hide();
    return wasVisible;
}

bool StartView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    const QString name = watched->objectName();
    if (name == "lineEditRemoteSupportId" && mUi->stackedWidget->currentIndex() == 0) {
        mUi->pushButtonStartRemoteSupport->click();
        return true;
    }
    if (name == "lineEditCompanyId" && mUi->stackedWidget->currentIndex() == 1 &&
        mUi->stackedWidget_2->currentIndex() == 0) {
        mUi->pushButtonRequestSupport->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QSize StartView::sizeHint() const
{
    int height = cStartViewHeight;
    if (mUi && mUi->stackedWidget_2 && mUi->stackedWidget->currentIndex() == 1 &&
        mUi->stackedWidget_2->currentIndex() != 0)
        height = cStartViewCaseInputHeight;
    return QSize(QWidget::sizeHint().width(), height);
}

QSize StartView::minimumSizeHint() const
{
    return sizeHint();
}

void StartView::closeEvent(QCloseEvent* event)
{
    // The applet decides what closing the start screen means.
    event->ignore();
    post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void StartView::onEventBus(const boost::shared_ptr<QEvent>& event)
{
    if (static_cast<int>(event->type()) != application::CONNECT_TO_EVENT)
        return;
    if (auto* connect = dynamic_cast<AppEvent<application::CONNECT_TO_EVENT, std::string>*>(event.get()))
        tryPresetConnectionID(connect->get<0>());
}
