#include "presentation/UI/MainView.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/DimmingEffect.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/MainViewForm.h"
#include "presentation/UI/TitleBarInReach.h"
#include "presentation/UI/WindowFitsScreen.h"
#include "presentation/UI/WrongPasswordPause.h"
#include "presentation/UI/TextTools.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "tools/DefaultPictures.h"
#include "tools/Fonts.h"
#include "tools/LinkTopics.h"
#include "tools/Monitors.h"
#include "tools/StyleSheets.h"
#include "tools/HtmlSnippets.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

using application::dm::CompanyAccount;
using application::dm::DO_Binder;

namespace {

constexpr int cMainViewWidth = 340;
constexpr int cMainViewBiggestHeight = 580;
// Header 52, events strip 42 and footer 20 around the content area.
constexpr int cMainViewChromeHeight = 114;
constexpr const char* cMainViewProductName = "quvenal Support 15.0";

} // namespace

MainView::MainView(application::service::DO_Repository& repository, application::EventBus& bus,
                   hx::commandLineInterface* commandLine)
    : QDialog(nullptr), DM_AccessTools(&repository), EventBusEndpoint(&bus, 20), mCommandLine(commandLine)
{
    mConfiguration = repository.instance<application::dm::Configuration>();
    mLocalComputer = repository.instance<application::dm::LocalComputer>();
    mDesiredConnection = repository.instance<application::dm::DesiredConnection>();
    mPasswordPause.reset(new WrongPasswordPause([this](const std::string& password) {
        return mConfiguration && mConfiguration->isSettingsAccessPassword(password);
    }));
    mOpenSettings = [this](client_views::SettingsKind kind, QWidget* parent) {
        client_views::openSettingsDialog(kind, *objects(), parent);
    };
    setupUI();
    bindDM_Events();
    updateCompanyAccountView();
    update2CompanyColors();
    updateViewRelatedToConnectionState();
    restoreGeometryFromConfiguration();
}

MainView::~MainView()
{
    disconnect_all();
    if (mLoggedOnUser)
        mLoggedOnUser->unhookGeneralConfirmationRequestFromMainView();
    // The shown view belongs to its state, which destroys it itself later.
    takeOutContentViews();
    delete mForm;
    mForm = nullptr;
}

void MainView::setupUI()
{
    // A normal top-level window with minimise and close buttons but no maximise button. Set
    // before the form is built: a change of flags re-resolves the fonts of every child.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    mForm = new Ui_MainView;
    mForm->setupUi(this);
    new TitleBarInReach(*this);
    new WindowFitsScreen(*this, [this] { fitIntoScreen(); });
    setFixedWindowHeight(cMainViewBiggestHeight);
    if (auto version = objects()->instanceOfProductVersion())
        mForm->labelVersion->setText(QString::fromStdString(version->fullVersion().asString()));
    mForm->labelProductName->setText(cMainViewProductName);
    mForm->widgetCurrentEvents->setup(*objects(), *eventBus());
    QObject::connect(mForm->pushButtonHelp, &QPushButton::clicked, this,
            [this](bool) { tools::openLinkForFAQ(tools::FAQ_Topic::CLIENT_HELP, objects()); });
    QObject::connect(mForm->pushButtonSettings, &QPushButton::released, this, &MainView::onOpenSettingsRequest);
    tools::setPixelSizeTo(mForm->labelCompanyName, 16);
    tools::setPixelSizeTo(mForm->pushButtonHelp, 14);
    tools::setPixelSizeTo(mForm->labelVersion, 12);
    tools::setPixelSizeTo(mForm->labelProductName, 12);
    mForm->pushButtonHelp->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    mForm->pushButtonSettings->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

void MainView::bindDM_Events()
{
    const auto thread = hx::threading::currentThreadInfo();
    mDesiredConnection->getChangeEvent().connect(this, &MainView::onChangedModel, thread);
    mDesiredConnection->notifyChange();
    if (auto link = mLocalComputer->localComputerInquiry()) {
        link->getChangeEvent().connect(this, &MainView::onChangedModel, thread);
        link->getChangeEvent().connect(this, &MainView::tryHookCallbacks, thread);
        link->notifyChange();
    }
}

void MainView::onChangedModel()
{
    updateCompanyAccountView();
    update2CompanyColors();
    updateViewRelatedToConnectionState();
}

void MainView::updateCompanyAccountView()
{
    auto link = mLocalComputer->localComputerInquiry();
    if (link && link->withinActiveInquiry()) {
        if (auto inquiry = link->currentInquiry())
            objects()->findCompanyAccountFromCompanyAccountNameIdentity(
                inquiry->companyNameIdentity(),
                application::service::DO_Repository::typed<CompanyAccount>(
                    bindExchangeAndSubscribeDO(&mCompanyAccount, this, &MainView::onChangedModel)),
                bindClearAndUnsubscribeDO(&mCompanyAccount, this, &MainView::onChangedModel));
    }
    setCompanyLogo(mCompanyAccount ? mCompanyAccount->companyAccountNameIdentity().name() : std::string());
    setCompanyNameToView(mCompanyAccount ? mCompanyAccount->name() : std::string());
}

void MainView::setCompanyLogo(const std::string& id)
{
    mCompanyLogoId = id;
    if (mLogoMayLoad)
        loadCompanyLogo();
}

void MainView::loadCompanyLogo()
{
    auto* services = this->services();
    mForm->labelCompanyLogo->setEmailAddress(mCompanyLogoId, services ? tools::getS3BucketUrl(*services) : QString(),
                                             services, tools::createLinkForDefaultCompanyImage());
}

// The logo's download sets up the web access (Qt's network manager with its bearer plugins and
// the trusted authorities), which the first window should not wait for: it starts on the event
// loop's turn after the window was first shown, with the company known by then.
void MainView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (mLogoMayLoad)
        return;
    QTimer::singleShot(0, this, [this] {
        if (mLogoMayLoad)
            return;
        mLogoMayLoad = true;
        loadCompanyLogo();
    });
}

void MainView::setCompanyNameToView(const std::string& name)
{
    if (!name.empty()) {
        tools::setText(mForm->labelCompanyName, name);
        return;
    }
    tools::clearText(mForm->labelCompanyName);
    mForm->labelCompanyName->setPixmap(QPixmap(":/shared/quvenalSupportLine.png"));
}

void MainView::update2CompanyColors()
{
    QString background;
    QString text;
    if (mCompanyAccount) {
        background = tools::textUpToNul(mCompanyAccount->guestModulColor());
        text = tools::textUpToNul(mCompanyAccount->guestModulTextColor());
    }
    // Only "#RRGGBB" reaches a style sheet: anything else could carry style rules of its own.
    if (background == text || !tools::isHexColour(background) || !tools::isHexColour(text)) {
        background = cDefaultBackground;
        text = cDefaultText;
    }
    tools::replaceBGColorInStyleSheet(mForm->HeaderFrame, background);
    tools::replaceBGColorInStyleSheet(mForm->FooterFrame, background);
    for (QWidget* widget : std::initializer_list<QWidget*>{mForm->labelCompanyName, mForm->pushButtonHelp,
                                                           mForm->lineBeforeSettings, mForm->labelVersion,
                                                           mForm->labelProductName})
        tools::replaceColorInStyleSheet(widget, text);
}

void MainView::updateViewRelatedToConnectionState()
{
    if (mDesiredConnection->lastError() != hx::NoError)
        greyOutContent();
    else if (mDesiredConnection->getCurrentConnectionState() == application::dm::ONLINE)
        freeContent();
}

void MainView::greyOutContent()
{
    QStackedWidget* content = mForm->MainStackedWidget;
    // Disabled, the content drops the keyboard focus it holds; the field is remembered so that
    // the person's next keys go into it again once the content is free.
    if (content->isEnabled() && content->isAncestorOf(focusWidget()))
        mFocusOnceFree = focusWidget();
    content->setEnabled(false);
    // The dimming stays while the errors of one retry after another come in: a new effect
    // at each would repaint the content and make it blink.
    if (!content->graphicsEffect())
        content->setGraphicsEffect(new DimmingEffect(content));
}

void MainView::freeContent()
{
    QStackedWidget* content = mForm->MainStackedWidget;
    content->setEnabled(true);
    content->setGraphicsEffect(nullptr);
    QPointer<QWidget> focusOnceFree;
    focusOnceFree.swap(mFocusOnceFree);
    // A focus the person has put elsewhere meanwhile stays where he put it.
    if (focusOnceFree && !focusWidget() && content->isAncestorOf(focusOnceFree) && focusOnceFree->isVisibleTo(this))
        focusOnceFree->setFocus(Qt::OtherFocusReason);
}

void MainView::tryHookCallbacks()
{
    auto user = mLocalComputer->loggedOnUserPtr();
    if (user.get() == mLoggedOnUser.get())
        return;
    if (mLoggedOnUser)
        mLoggedOnUser->unhookGeneralConfirmationRequestFromMainView();
    mLoggedOnUser = user;
    if (!mLoggedOnUser)
        return;
    mLoggedOnUser->unhookGeneralConfirmationRequestFromMainView();
    mConfirmationAsker.reset(new AskForConfirmation(this, *objects()));
    mLoggedOnUser->hookGeneralConfirmationRequestFromMainView(mConfirmationAsker->confirmationRequestCallbackWithTimeOut());
}

bool MainView::hide()
{
    const bool wasVisible = isVisible();
    QDialog::hide();
    return wasVisible;
}

void MainView::takeOutContentViews()
{
    QStackedWidget* stack = mForm->MainStackedWidget;
    while (stack->count() > 0) {
        QWidget* previous = stack->widget(0);
        stack->removeWidget(previous);
        // Out of the stack the view would still be a child of the window and be deleted with it.
        previous->setParent(nullptr);
    }
}

QWidget* MainView::contentArea() const
{
    return mForm->MainStackedWidget;
}

void MainView::addContentWidget(QWidget* view)
{
    // Taking the old view out moves a focus that was in it on to the header, before the stack
    // could hand it to the new view as it does between its own pages.
    QWidget* focused = focusWidget();
    const bool focusInContent = !focused || contentArea()->isAncestorOf(focused);
    // The view chose its first focus while it was not yet in the window; joining the window
    // clears it.
    const QPointer<QWidget> viewsFirst = view->focusWidget();
    takeOutContentViews();
    QStackedWidget* stack = mForm->MainStackedWidget;
    stack->addWidget(view);
    stack->setCurrentWidget(view);
    if (!focusInContent || !viewsFirst || !view->isAncestorOf(viewsFirst))
        return;
    viewsFirst->setFocus(Qt::OtherFocusReason);
    // Greyed, the content takes no focus yet: the view gets it once the connection is back.
    if (!stack->isEnabled())
        mFocusOnceFree = viewsFirst;
}

void MainView::hideSettingsButton()
{
    mForm->pushButtonSettings->hide();
    mForm->lineBeforeSettings->hide();
}

void MainView::showSettingsButton()
{
    mForm->pushButtonSettings->show();
    mForm->lineBeforeSettings->show();
}

void MainView::saveGeometryToConfiguration()
{
    if (mConfiguration)
        mConfiguration->setGeometry(cGeometryKey, saveGeometry());
}

void MainView::restoreGeometryFromConfiguration()
{
    if (!mConfiguration)
        return;
    const QByteArray stored = mConfiguration->getGeometry(cGeometryKey);
    if (!stored.isEmpty())
        restoreGeometry(stored);
}

void MainView::cancelEvent()
{
    saveGeometryToConfiguration();
    post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void MainView::onSwitchToDone(hx::ErrorID, long)
{
    // The switch state reads a session identity from the event: an empty one, never none.
    post2EventBus(application::AppEvent<application::SWITCH_PRODUCT_GENERATION, std::string>::create(std::string()));
}

bool MainView::eventFilter(QObject*, QEvent*)
{
    return false;
}

QSize MainView::sizeHint() const
{
    const int contentHeight = mForm ? mForm->MainStackedWidget->sizeHint().height() : 0;
    return QSize(QDialog::sizeHint().width(), contentHeight + cMainViewChromeHeight);
}

QSize MainView::minimumSizeHint() const
{
    return sizeHint();
}

// The dialog's own rejection hides the window without a close event: its geometry would go
// unstored, its view stay open and its states believe it shown.
void MainView::reject() {}

void MainView::closeEvent(QCloseEvent* event)
{
    saveGeometryToConfiguration();
    if (QWidget* view = mForm->MainStackedWidget->currentWidget()) {
        view->close();
        event->ignore();
    }
}

void MainView::setFixedWindowHeight(int height)
{
    mDesignedHeight = height;
    // As high as designed, also where its views would like more: there the window used to
    // squeeze them, and so does the page.
    mForm->pageScrollArea->widget()->setFixedHeight(height);
    fitIntoScreen();
}

// On a screen lower than the designed height the window takes the room there is and its page
// scrolls, so that every control stays in reach; the window then widens by the scroll bar, so
// that the page keeps its width.
void MainView::fitIntoScreen()
{
    const int room = WindowFitsScreen::roomFor(*this).height();
    const bool scrolls = room < mDesignedHeight;
    const int height = scrolls ? room : mDesignedHeight;
    const int width =
        cMainViewWidth + (scrolls ? mForm->pageScrollArea->verticalScrollBar()->sizeHint().width() : 0);
    mForm->pageScrollArea->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A resize that changes nothing would still move the window back to where Qt last saw it.
    if (size() == QSize(width, height) && minimumSize() == size() && maximumSize() == size())
        return;
    setMinimumSize(width, height);
    setMaximumSize(width, height);
    resize(width, height);
}

void MainView::onEventBus(const boost::shared_ptr<QEvent>& event)
{
    using namespace application;
    switch (static_cast<int>(event->type())) {
    case UI_RESTORE:
        tools::bringToFront(this);
        break;
    case UI_MINIMIZE:
        QDialog::hide();
        showMinimized();
        break;
    case UI_HIDE_TO_TRAY:
        QDialog::hide();
        break;
    case CHANGE_WINDOW_SIZE_TO_BIGGEST:
        setFixedWindowHeight(cMainViewBiggestHeight);
        break;
    case CHANGE_MAIN_WINDOW_HEIGHT:
        if (auto* height = dynamic_cast<AppEvent<CHANGE_MAIN_WINDOW_HEIGHT, int>*>(event.get()))
            setFixedWindowHeight(height->get<0>());
        break;
    case CURRENT_COMPANY_ACCOUNT:
        if (auto* account = dynamic_cast<AppEvent<CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>*>(event.get()))
            exchangeAndSubscribeDO(account->get<0>(), &mCompanyAccount, this, &MainView::onChangedModel);
        break;
    default:
        break;
    }
}

bool MainView::isRemoteHostProcess() const
{
    auto role = objects()->findLocal<application::dm::ProductRole>();
    return role && role->role() == melko::remoteHost;
}

void MainView::onOpenSettingsRequest()
{
    if (isRemoteHostProcess() && mConfiguration && mConfiguration->passwordForSettingsDialogRequested()) {
        createAndShowSettingPasswordDlg();
        return;
    }
    createAndShowSettings(false);
}

void MainView::createAndShowSettings(bool)
{
    mOpenSettings(isRemoteHostProcess() ? client_views::SettingsKind::RemoteHost : client_views::SettingsKind::AdHoc,
                  this);
}

void MainView::createAndShowSettingPasswordDlg()
{
    GetVerifiedPasswordFromUser::createAndShow(
        this, QObject::tr("Passwortabfrage"), QObject::tr("Bitte geben Sie das Einstellungspasswort ein."), QString(),
        tools::color(0xff0000,
                     QObject::tr("Das angebene Einstellungspasswort ist falsch, bitte geben Sie das Richtige ein.")),
        [this](const std::string& password) { return mPasswordPause->verify(password); },
        // Called only once the right password was entered; its flag is the absent check box's.
        [this](bool) {
            // On a later turn, after the prompt has gone; dropped when the window died first.
            QTimer::singleShot(0, this, [this] { createAndShowSettings(false); });
        },
        [this] { return mPasswordPause->msUntilNextTry(); });
}
