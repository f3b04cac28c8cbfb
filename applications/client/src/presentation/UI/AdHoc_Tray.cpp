#include "presentation/UI/AdHoc_Tray.h"

#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/values/ProductRole.h"
#include "log/FullLog.h"
#include "presentation/UI/About.h"
#include "presentation/UI/TitleBarInReach.h"
#include "presentation/settings/SettingsDialogs.h"
#include "service/Autostart.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "threading/Posting.h"
#include "transport/Url.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>

AdHoc_Tray::AdHoc_Tray(application::service::DO_Repository& objects, application::EventBus& bus)
    : DM_AccessTools(&objects), EventBusEndpoint(&bus, 20),
      mDesiredConnection(objects.instance<application::dm::DesiredConnection>()),
      mConfiguration(objects.instance<application::dm::Configuration>()),
      mAlert([](QWidget* dialog) { QApplication::alert(dialog, 0); })
{
    initTrayIcon();
    initTrayIconMenu();
    observeConnection();
}

AdHoc_Tray::AdHoc_Tray(application::service::DO_Repository& objects, application::EventBus& bus,
                       const SmartPtr<application::dm::LoggedOnUser>& user,
                       const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                       const StartClosing& startClosing)
    : AdHoc_Tray(objects, bus)
{
    mUser = user;
    mInquiry = inquiry;
    mStartClosing = startClosing;
    observeCase();
}

// Every observer of the connection refreshes right after the current call, the tray among them.
void AdHoc_Tray::observeConnection()
{
    if (!mDesiredConnection)
        return;
    mDesiredConnection->getChangeEvent().connect(this, &AdHoc_Tray::onDomainModelChanged,
                                                 hx::threading::currentThreadInfo());
    mDesiredConnection->notifyChange();
}

void AdHoc_Tray::observeCase()
{
    if (mUser) {
        mUser->getChangeEvent().connect(this, &AdHoc_Tray::onDomainModelChanged, hx::threading::currentThreadInfo());
        mUser->notifyChange();
    }
    // The read model announces its session on this thread: no hop is needed.
    if (mInquiry && mInquiry->sessionChangedEvent().connect(this, &AdHoc_Tray::onSessionChanged))
        onDomainModelChanged();
}

AdHoc_Tray::~AdHoc_Tray()
{
    // No late announcement of the bus or the connection may reach a tray that is going.
    disconnect_all();
}

void AdHoc_Tray::initTrayIcon()
{
    mTrayIcon = std::make_unique<QSystemTrayIcon>();
    mTrayIcon->setIcon(QIcon(":/shared/mirzo.ico"));
    QObject::connect(mTrayIcon.get(), &QSystemTrayIcon::activated, this, &AdHoc_Tray::onTrayActivated);
}

void AdHoc_Tray::initTrayIconMenu()
{
    mMenu = std::make_unique<QMenu>();
    // The dialogs of its entries open over the menu, at the screen's edge where the tray is.
    new TitleBarsInReachOfChildWindows(*mMenu);
    mShowAction = mMenu->addAction(QObject::tr("quvenal Varnisk zeigen"), this, &AdHoc_Tray::onRestore);
    mMenu->addSeparator();
    mAutostartAction =
        mMenu->addAction(QObject::tr("quvenal Varnisk im Hintergrund ausführen"), this, &AdHoc_Tray::onToggleAutostart);
    mAutostartAction->setCheckable(true);
    mAutostartAction->setChecked(service::Autostart::isAlwaysEnabled());
    mSettingsAction = mMenu->addAction(QObject::tr("Einstellungen..."), this, &AdHoc_Tray::onSetting);
    mSettingsAction->setMenuRole(QAction::PreferencesRole);
    mAboutAction = mMenu->addAction(QObject::tr("Über Varnisk ..."), this, &AdHoc_Tray::onAbout);
    mAboutAction->setMenuRole(QAction::AboutRole);
    mQuitAction = mMenu->addAction(QObject::tr("Beenden"), this, &AdHoc_Tray::onClose);
    mTrayIcon->setContextMenu(mMenu.get());
}

void AdHoc_Tray::show()
{
    showTrayIcon();
    showMenuBarEntries();
}

void AdHoc_Tray::hide()
{
    hideTrayIcon();
    hideMenuBarEntries();
}

void AdHoc_Tray::showTrayIcon()
{
    mTrayIcon->show();
}

void AdHoc_Tray::hideTrayIcon()
{
    mTrayIcon->hide();
}

void AdHoc_Tray::showMenuBarEntries()
{
    mSettingsAction->setVisible(true);
}

void AdHoc_Tray::hideMenuBarEntries()
{
    mSettingsAction->setVisible(false);
}

void AdHoc_Tray::onRestore()
{
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void AdHoc_Tray::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A single click opens the menu by itself.
    if (reason == QSystemTrayIcon::DoubleClick)
        onRestore();
}

void AdHoc_Tray::onToggleAutostart()
{
    // Qt has already toggled the check mark.
    if (mAutostartAction->isChecked()) {
        auto role = objects()->instance<application::dm::ProductRole>();
        ::service::Autostart::enableAlways(services(), role ? role->role() : melko::roleUndefined,
                                           mConfiguration ? mConfiguration->getGlobalUpdateAddress().toString()
                                                          : std::string());
    } else {
        ::service::Autostart::disableAlways();
    }
    // A change that failed shows the real state.
    updateTrayMenuEntry();
}

void AdHoc_Tray::onClose()
{
    // On the start screen the machine ends the application on this event; inside a case the
    // customer is asked first and leaves the case before the view closes.
    if (!mInquiry) {
        post2EventBus(application::AppEvent<application::QUIT_EVENT>::create());
        return;
    }
    const boost::function<void()> start = hx::delegate::guardedCall(this, &AdHoc_Tray::startClosing);
    hx::threading::post2current(hx::delegate::makeFunctorBox([start] { start(); }));
}

void AdHoc_Tray::startClosing()
{
    if (!mStartClosing.empty())
        mStartClosing();
}

void AdHoc_Tray::onSetting()
{
    SettingsAdHoc::createAndShow(*objects(), mMenu.get());
}

void AdHoc_Tray::onAbout()
{
    About::showAdhoc(mMenu.get(), *objects());
}

void AdHoc_Tray::createAndShowZelbrin()
{
    hx::FullLog(hx::LogInfo) << "feedback program not available on this platform; nothing started";
}

void AdHoc_Tray::onDomainModelChanged()
{
    updateViewModel();
    updateViews();
}

void AdHoc_Tray::onSessionChanged(const SmartPtr<application::dm::Session>&)
{
    onDomainModelChanged();
}

void AdHoc_Tray::updateViewModel()
{
    updateStateFlags();
    updateTrayStateWithState();
}

// Without a case the flags keep their values; with one they follow its session while the
// remote access is active. A paused or hidden recording is no recording to the customer.
void AdHoc_Tray::updateStateFlags()
{
    if (!mInquiry)
        return;
    const bool active = mInquiry->isWithActiveRemoteAccess();
    const SmartPtr<application::dm::Session> session = mInquiry->assignedSession();
    const bool open = active && session;
    mSessionFlags.presenting =
        open && session->isCurrentPresentingParticipant(SmartPtr<application::dm::User>(mUser.get()));
    mSessionFlags.controlled = open && session->currentControlingParticipant() && mSessionFlags.presenting;
    mSessionFlags.recorded =
        open && session->isRecording() && !session->isPauseRecording() && !session->isRecordingHidden();
}

void AdHoc_Tray::updateTrayStateWithState()
{
    if (!mDesiredConnection || !mConfiguration)
        return;
    const application::dm::CurrentOnlineState state = mDesiredConnection->getCurrentConnectionState();
    mIcon = mPicture.of(AdHoc_TrayLook::iconPath(AdHoc_TrayLook::iconState(
                            state, mConfiguration->getAllowRemoteAccess(), mSessionFlags)),
                        mChatCounter);
    mToolTip = AdHoc_TrayLook::updateToolTip(state, mDesiredConnection->lastError());
}

void AdHoc_Tray::updateViews()
{
    mTrayIcon->setIcon(mIcon);
    mTrayIcon->setToolTip(mToolTip);
    updateTrayMenuEntry();
}

void AdHoc_Tray::updateTrayMenuEntry()
{
    mAutostartAction->setChecked(::service::Autostart::isAlwaysEnabled());
}

void AdHoc_Tray::onEventBus(const boost::shared_ptr<QEvent>& event)
{
    if (!AdHoc_TrayLook::unreadChatsOf(event.get(), &mChatCounter))
        return;
    if (mChatCounter != 0)
        alertOpenDialogs();
    onDomainModelChanged();
}

void AdHoc_Tray::alertOpenDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(widget))
            mAlert(widget);
}
