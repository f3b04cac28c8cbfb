// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "presentation/UI/RH_Tray.h"

#include "applet/CloseClientHelper.h"

#include "domainmodel/DO_Binder.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "io/Path.h"
#include "presentation/UI/About.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/AdHoc_TrayLook.h"
#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/TitleBarInReach.h"
#include "presentation/UI/WrongPasswordPause.h"
#include "presentation/settings/SettingsDialogs.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteService.h"
#include "startup/Applet/AppEvent.h"
#include "tools/HtmlSnippets.h"
#include "tools/Identifiers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>

using application::dm::DO_Binder;

RH_Tray::RH_Tray(application::service::DO_Repository& objects, application::EventBus& bus)
    : DM_AccessTools(&objects), EventBusEndpoint(&bus, 20),
      mPasswordPause(new WrongPasswordPause(
          [this](const std::string& password) { return mConfiguration && mConfiguration->isSettingsAccessPassword(password); })),
      mFeedbackLauncher(&AdHoc_Tray::createAndShowZelbrin)
{
    setupTrayIcon();
    DO_Binder::exchangeAndSubscribeDO(objects.instance<application::dm::LocalComputer>(), &mLocalComputer, this,
                                      &RH_Tray::handleChangedLocalUsers);
    DO_Binder::exchangeAndSubscribeDO(objects.instance<application::dm::DesiredConnection>(), &mDesiredConnection,
                                      this, &RH_Tray::onDomainModelChanged);
    DO_Binder::exchangeAndSubscribeDO(objects.instance<application::dm::Configuration>(), &mConfiguration, this,
                                      &RH_Tray::onDomainModelChanged);
    mInquiryLink = mLocalComputer ? mLocalComputer->localComputerInquiry()
                                  : SmartPtr<application::dm::LocalComputerInquiry>();
    if (mInquiryLink) {
        mInquiryLink->getChangeEvent().connect(this, &RH_Tray::onLocalComputerInquiryChanged,
                                               hx::threading::currentThreadInfo());
        mInquiryLink->notifyChange();
    }
    mConfirmation.reset(new AskForConfirmation(nullptr, objects));
}

RH_Tray::~RH_Tray()
{
    if (mLoggedOnUser)
        mLoggedOnUser->unhookGeneralConfirmationRequestFromRHTray();
    // No late key event, announcement or process answer may reach a tray that is going: this
    // cuts every connection with the tray as receiver, the input control's included.
    disconnect_all();
}

void RH_Tray::setupTrayIcon()
{
    createTrayIconMenu();
    mTrayIcon = std::make_unique<QSystemTrayIcon>();
    mTrayIcon->setContextMenu(mMenu.get());
    mTrayIcon->setIcon(AdHoc_TrayLook::trayPicture(":/shared/mirzo.ico"));
    QObject::connect(mTrayIcon.get(), &QSystemTrayIcon::activated, this, &RH_Tray::onTrayActivated);
}

// This platform has no application menu bar: the settings and About entries of the menu serve
// for it.
void RH_Tray::createTrayIconMenu()
{
    mMenu = std::make_unique<QMenu>();
    // The dialogs of its entries open over the menu, at the screen's edge where the tray is.
    new TitleBarsInReachOfChildWindows(*mMenu);
    mShowAction = mMenu->addAction(QObject::tr("quvenal Varnisk zeigen"), this, &RH_Tray::onRestore);
    mConnectToAction = mMenu->addAction(QObject::tr("Support anfordern ..."), this, &RH_Tray::onConnectTo);
    mMenu->addSeparator();
    mSettingsAction = mMenu->addAction(QObject::tr("Einstellungen ..."), this, &RH_Tray::onSetting);
    mSettingsAction->setMenuRole(QAction::PreferencesRole);
    mProxyLoginAction = mMenu->addAction(QObject::tr("Proxy Login Daten eingeben ..."), this, &RH_Tray::onProxyCredentials);
    mProxyLoginAction->setVisible(false);
    mAllowRemoteAccessAction = mMenu->addAction(QObject::tr("Fernzugriff erlauben"));
    mAllowRemoteAccessAction->setCheckable(true);
    QObject::connect(mAllowRemoteAccessAction, &QAction::triggered, this, &RH_Tray::onToggleAllowRemoteAccess);
    mRestartAction = mMenu->addAction(QObject::tr("Rareri-Doza neu starten"), this, &RH_Tray::onRestart);
    mMenu->addSeparator();
    mEndRemoteSupportAction = mMenu->addAction(QObject::tr("Fernwartung beenden"), this, &RH_Tray::onLeaveSessionRequested);
    mAboutAction = mMenu->addAction(QObject::tr("Über Rareri-Doza ..."), this, &RH_Tray::onAbout);
    mAboutAction->setMenuRole(QAction::AboutRole);
    updateTrayMenuEntry();
}

void RH_Tray::show()
{
    showTrayIcon();
    showMenuBarEntries();
}

void RH_Tray::hide()
{
    hideTrayIcon();
    hideMenuBarEntries();
}

// Shown with the picture and tooltip of now. The customer module's process keeps this tray
// hidden throughout, and loading its pictures there cost milliseconds before the first window.
void RH_Tray::showTrayIcon()
{
    mIconShown = true;
    updateViews();
    mTrayIcon->show();
}

void RH_Tray::hideTrayIcon()
{
    mIconShown = false;
    mTrayIcon->hide();
}
void RH_Tray::showMenuBarEntries() { mSettingsAction->setVisible(true); }
void RH_Tray::hideMenuBarEntries() { mSettingsAction->setVisible(false); }

void RH_Tray::listenToKeys(KeyEventSignal& keys)
{
    // Bound to the tray's thread: an input control may report from any thread.
    keys.connect(this, &RH_Tray::onSystemKeyEvents, hx::threading::currentThreadInfo());
}

void RH_Tray::updateTrayMenuEntry()
{
    mAllowRemoteAccessAction->setChecked(mConfiguration && mConfiguration->getAllowRemoteAccess());
    mEndRemoteSupportAction->setVisible(withinSession());
}

void RH_Tray::onDomainModelChanged()
{
    updateTrayViewModel();
    updateViews();
}

void RH_Tray::updateViews()
{
    updateTrayMenuEntry();
    if (!mIconShown)
        return;
    // Shown before its first look, the tray keeps the product's icon.
    if (!mIconPath.isEmpty())
        mTrayIcon->setIcon(mPicture.of(mIconPath, mChatCounter));
    // The tooltip is what the tray tells of the connection and the session; its changes go to
    // the log on one line each, where the user's support can read them later.
    if (mTrayIcon->toolTip() != mToolTip)
        hx::FullLog(hx::LogInfo) << "the tray's tooltip reads: " << QString(mToolTip).replace('\n', " | ").toStdString();
    mTrayIcon->setToolTip(mToolTip);
}

void RH_Tray::updateTrayViewModel()
{
    if (!mDesiredConnection)
        return;
    const application::dm::CurrentOnlineState state = mDesiredConnection->getCurrentConnectionState();
    mLastOnlineState.overtakeStateIfChanged(state, mDesiredConnection->lastError());
    const RH_TrayLook::Look look =
        RH_TrayLook::look(mLastOnlineState, state, mDesiredConnection->lastError(),
                          mConfiguration && mConfiguration->getAllowRemoteAccess(), sessionFlags());
    mIconPath = look.iconPath;
    mToolTip = look.toolTip;
    // A wrong proxy login stays offered through the next attempts until the module is online.
    if (look.proxyEntry != RH_TrayLook::ProxyEntry::Unchanged)
        mProxyLoginAction->setVisible(look.proxyEntry == RH_TrayLook::ProxyEntry::Show);
}

RH_TrayLook::SessionFlags RH_Tray::sessionFlags() const
{
    RH_TrayLook::SessionFlags flags;
    flags.showing = isShowing();
    flags.controlled = isRemoteControled();
    flags.recorded = isRecorded();
    return flags;
}

bool RH_Tray::isShowing() const
{
    if (!mSession || !mInquiryLink)
        return false;
    SmartPtr<application::dm::LastingUserDescription> presenter = mSession->currentPresentingParticipant();
    return presenter && presenter->isSameUser(mInquiryLink->myselfWithinInquiry());
}

// Someone other than the local user controls this computer.
bool RH_Tray::isRemoteControled() const
{
    if (!mSession)
        return false;
    SmartPtr<application::dm::LastingUserDescription> controller = mSession->currentControlingParticipant();
    if (!controller)
        return false;
    return !(mInquiryLink && controller->isSameUser(mInquiryLink->myselfWithinInquiry()));
}

// A paused recording, or one hidden from the user, is never shown.
bool RH_Tray::isRecorded() const
{
    return mSession && mSession->isRecording() && !mSession->isPauseRecording() && !mSession->isRecordingHidden();
}

void RH_Tray::onEventBus(const boost::shared_ptr<QEvent>& event)
{
    if (!AdHoc_TrayLook::unreadChatsOf(event.get(), &mChatCounter))
        return;
    // Open dialogs ask for attention while postings are unread.
    if (mChatCounter != 0)
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                QApplication::alert(widget, 0);
    onDomainModelChanged();
}

// A user replaced by another without an empty phase in between stays the held one.
void RH_Tray::handleChangedLocalUsers()
{
    SmartPtr<application::dm::LoggedOnUser> current =
        mLocalComputer ? mLocalComputer->loggedOnUserPtr() : SmartPtr<application::dm::LoggedOnUser>();
    if (current && !mLoggedOnUser) {
        mLoggedOnUser = current;
        mLoggedOnUser->hookGeneralConfirmationRequestFromRHTray(mConfirmation->confirmationRequestCallbackWithTimeOut());
        return;
    }
    if (!current && mLoggedOnUser) {
        mLoggedOnUser->unhookGeneralConfirmationRequestFromRHTray();
        mLoggedOnUser.reset();
    }
}

void RH_Tray::onLocalComputerInquiryChanged()
{
    DO_Binder::exchangeAndSubscribeDO(mInquiryLink ? mInquiryLink->currentInquiry()
                                                   : SmartPtr<application::dm::InquiryRdModelProjection>(),
                                      &mReadModel, this, &RH_Tray::onDomainModelChanged);
    DO_Binder::exchangeAndSubscribeDO(mReadModel ? mReadModel->assignedSession() : SmartPtr<application::dm::Session>(),
                                      &mSession, this, &RH_Tray::onDomainModelChanged);
    // A question to end a session that is over, or one of a case that another took the place
    // of, session and all, would leave its case later, and the view of the case then current
    // would close; after "Ja" the leave goes on, as the session may go before it has answered.
    if (mEndingRemoteSupport && !mEndingRemoteSupport->isClosing() &&
        (!mSession || !mEndingRemoteSupport->closesCase(mReadModel->identity())))
        mEndingRemoteSupport.reset();
}

void RH_Tray::onRestore()
{
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_Tray::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        onConnectTo();
}

void RH_Tray::onConnectTo()
{
    const std::string company = mConfiguration ? mConfiguration->getPreferedCompanyAccount() : std::string();
    if (!company.empty()) {
        post2EventBus(application::AppEvent<application::CONNECT_TO_EVENT, std::string>::create(
            tools::formatCompanyIDforUI(company).toStdString()));
        onRestore();
        return;
    }
    // The explanation has no parent, so it can outlive the tray (a quit from the menu while it is
    // open): its closing then does nothing.
    QPointer<RH_Tray> self(this);
    QUVbasicDialog::showInfoDialog(
        nullptr, QUVbasicDialog::LabelInfo, QObject::tr("quvenal Support-Anfrage"),
        QObject::tr("Eine Support-Anfrage ist ohne Firmen-ID nicht möglich. Bitte hinterlegen Sie die Firmen-ID Ihres "
                    "Supporters in den Einstellungen Ihres Remote-Hosts."),
        [self] {
            if (self)
                self->onRestore();
        });
}

void RH_Tray::onSetting()
{
    if (mConfiguration && mConfiguration->passwordForSettingsDialogRequested()) {
        createAndShowSettingPasswordDlg([this] { createSettingsDlg(); });
        return;
    }
    createSettingsDlg();
}

void RH_Tray::createSettingsDlg()
{
    SettingsRH::createAndShow(*objects(), mMenu.get());
}

// Checked with a growing pause after each wrong entry, so that the password cannot be guessed
// quickly.
void RH_Tray::createAndShowSettingPasswordDlg(const boost::function<void()>& afterVerified)
{
    QPointer<RH_Tray> self(this);
    GetVerifiedPasswordFromUser::createAndShow(
        mMenu.get(), QObject::tr("Passwortabfrage"), QObject::tr("Bitte geben Sie das Einstellungspasswort ein."),
        QString(),
        tools::color(0xff0000,
                     QObject::tr("Das angebene Einstellungspasswort ist falsch, bitte geben Sie das richtige ein.")),
        [self](const std::string& password) { return self && self->mPasswordPause->verify(password); },
        [self, afterVerified](bool) {
            if (self)
                afterVerified();
        },
        [self]() -> uint64_t { return self ? self->mPasswordPause->msUntilNextTry() : 0; });
}

// The check mark Qt toggled is not trusted: the new value is always the opposite of the stored
// one, read when the switch was asked for.
void RH_Tray::onToggleAllowRemoteAccess(bool)
{
    if (!mConfiguration)
        return;
    const bool newValue = !mConfiguration->getAllowRemoteAccess();
    if (!mConfiguration->passwordForSettingsDialogRequested()) {
        setAllowRemoteAccess(newValue);
        return;
    }
    updateTrayMenuEntry();
    createAndShowSettingPasswordDlg([this, newValue] { setAllowRemoteAccess(newValue); });
}

void RH_Tray::setAllowRemoteAccess(bool value)
{
    mConfiguration->setAllowRemoteAccess(value);
    updateTrayMenuEntry();
}

void RH_Tray::onRestart()
{
    requestForServiceRestart();
}

void RH_Tray::requestForServiceRestart()
{
    QPointer<RH_Tray> self(this);
    QUVbasicDialog::showYesNoDialog(
        nullptr, QObject::tr("Rareri-Doza-Neustart"), QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelQuestion),
        QObject::tr("Wollen Sie den quvenal Rareri-Doza wirklich neu starten?"),
        [self] {
            if (self)
                self->restartService();
        },
        {}, services(), QString());
}

// The program restarts the installed Rareri-Doza with administrator rights; its words go as an
// argument vector, never through a shell.
void RH_Tray::restartService()
{
    SmartPtr<::service::ExecuteService> execute =
        services() ? services()->instance<::service::ExecuteService>() : SmartPtr<::service::ExecuteService>();
    if (!execute) {
        onRestartProcessResult(hx::hx_NotSupportedFeature, -1);
        return;
    }
    hx::delegate::signal2<hx::ErrorID, long> answer;
    answer.connect(this, &RH_Tray::onRestartProcessResult, hx::threading::currentThreadInfo());
    execute->runAsAdmin(hx::io::Path::mProcessPathWithName, {"--StartMode", "AsServiceRestarter"},
                        ::service::SystemAccount(), hx::threading::CurrentSessionId, 1,
                        [answer](hx::ErrorID error, long processId) { answer(error, processId); }, cRestartWaitMs);
}

void RH_Tray::onRestartProcessResult(hx::ErrorID error, long)
{
    if (error != hx::NoError)
        hx::FullLog(hx::LogError) << "ServiceRestart Problem - " << error;
}

void RH_Tray::onLeaveSessionRequested()
{
    if (mEndRemoteSupport)
        mEndingRemoteSupport = mEndRemoteSupport(mLoggedOnUser, mReadModel);
}

void RH_Tray::onProxyCredentials()
{
    mProxyLogin = ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *objects());
}

void RH_Tray::onAbout()
{
    About::show(mMenu.get(), *objects());
}

// Only the release of the Print key counts.
void RH_Tray::onSystemKeyEvents(const KeyboardAction& action)
{
    if (action.keysym() != cPrintKeysym || action.isPressed())
        return;
    if (mConfiguration && mConfiguration->getPrintKeyForSupportRequest() && mFeedbackLauncher)
        mFeedbackLauncher();
}
