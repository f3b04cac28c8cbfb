#pragma once
// The Rareri-Doza's tray icon, the only face of the process while it waits in the menu bar for a
// supporter. Its icon and tooltip tell the connection state, whether supporters may access this
// computer and whether the screen is shown, controlled or recorded (RH_TrayLook). Its menu
// brings the module window back, files a support request with the preferred company's ID,
// opens the settings and switches remote access (behind the settings password when one is
// asked for), restarts the installed Rareri-Doza with administrator rights, ends a running
// remote support, asks for the proxy login and shows the About box. It registers the
// confirmation dialog through which a supporter's questions reach the logged-on user, and
// starts the feedback launcher on a release of the Print key when the settings ask for it.
// It never changes a view itself: it posts application events on the applet's bus.
// Main thread; key events may come from any thread and are taken over to it.
#include "presentation/UI/AdHoc_TrayLook.h"
#include "presentation/UI/RH_TrayLook.h"
#include "remote_access/RemoteControlActions.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>

namespace application::dm {
class Configuration;
class DesiredConnection;
class InquiryRdModelProjection;
class LocalComputer;
class LocalComputerInquiry;
class LoggedOnUser;
class Session;
} // namespace application::dm

class AskForConfirmation;
class CloseClientHelper;
class ProxyNeedsAuth;
class QAction;
class QMenu;
class WrongPasswordPause;

class RH_Tray : public QObject, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    using LastOnlineState = RH_TrayLook::LastOnlineState;
    using KeyboardAction = service::remote_control::KeyboardAction;
    using KeyEventSignal = hx::delegate::signal1<const KeyboardAction&, void>;
    // Ends a running remote support of the logged-on user's case ("Fernwartung beenden") and
    // answers the closing it started, which the tray holds until the next request, or until the
    // session goes while its question is still unanswered; the menu-bar state hands in the
    // closing of the client, tests a recorder.
    using EndRemoteSupport = boost::function<SmartPtr<CloseClientHelper>(
        const SmartPtr<application::dm::LoggedOnUser>&, const SmartPtr<application::dm::InquiryRdModelProjection>&)>;

    static constexpr uint32_t cPrintKeysym = 0xFF61;
    static constexpr unsigned int cRestartWaitMs = 600000;

    RH_Tray(application::service::DO_Repository& objects, application::EventBus& bus);
    ~RH_Tray() override;

    void show();
    void hide();
    void showTrayIcon();
    void hideTrayIcon();
    void showMenuBarEntries();
    void hideMenuBarEntries();
    // Listens to the key events of an input control; this platform's fires none.
    void listenToKeys(KeyEventSignal& keys);
    void setFeedbackLauncher(const boost::function<void()>& launch) { mFeedbackLauncher = launch; }
    void setEndRemoteSupport(const EndRemoteSupport& end) { mEndRemoteSupport = end; }

    const SmartPtr<application::dm::Configuration>& configuration() const { return mConfiguration; }
    void updateViewModel() { updateTrayViewModel(); }
    void updateViews();
    void updateTrayMenuEntry();
    bool withinSession() const { return static_cast<bool>(mSession); }
    bool isShowing() const;
    bool isRemoteControled() const;
    bool isRecorded() const;
    static QString formatError(hx::ErrorID error) { return RH_TrayLook::formatError(error); }

    QSystemTrayIcon* trayIcon() const { return mTrayIcon.get(); }
    QMenu* contextMenu() const { return mMenu.get(); }
    const LastOnlineState& lastOnlineState() const { return mLastOnlineState; }
    const SmartPtr<application::dm::LoggedOnUser>& loggedOnUser() const { return mLoggedOnUser; }

public Q_SLOTS:
    void onRestore();
    void onConnectTo();
    void onSetting();
    void onProxyCredentials();
    void onToggleAllowRemoteAccess(bool);
    void onRestart();
    void onLeaveSessionRequested();
    void onAbout();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onDomainModelChanged();
    void handleChangedLocalUsers();
    void onLocalComputerInquiryChanged();
    void onSystemKeyEvents(const KeyboardAction& action);
    void onRestartProcessResult(hx::ErrorID error, long);

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override;

private:
    void setupTrayIcon();
    void createTrayIconMenu();
    void updateTrayViewModel();
    RH_TrayLook::SessionFlags sessionFlags() const;
    void createAndShowSettingPasswordDlg(const boost::function<void()>& afterVerified);
    void createSettingsDlg();
    void setAllowRemoteAccess(bool value);
    void requestForServiceRestart();
    void restartService();

    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    SmartPtr<application::dm::Configuration> mConfiguration;
    SmartPtr<application::dm::LocalComputer> mLocalComputer;
    SmartPtr<application::dm::LoggedOnUser> mLoggedOnUser;
    SmartPtr<application::dm::LocalComputerInquiry> mInquiryLink;
    SmartPtr<application::dm::InquiryRdModelProjection> mReadModel;
    SmartPtr<application::dm::Session> mSession;
    LastOnlineState mLastOnlineState;
    std::unique_ptr<QMenu> mMenu;
    std::unique_ptr<QSystemTrayIcon> mTrayIcon;
    boost::shared_ptr<AskForConfirmation> mConfirmation;
    boost::shared_ptr<ProxyNeedsAuth> mProxyLogin;
    std::unique_ptr<WrongPasswordPause> mPasswordPause;
    QAction* mShowAction = nullptr;
    QAction* mConnectToAction = nullptr;
    QAction* mSettingsAction = nullptr;
    QAction* mProxyLoginAction = nullptr;
    QAction* mAllowRemoteAccessAction = nullptr;
    QAction* mRestartAction = nullptr;
    QAction* mEndRemoteSupportAction = nullptr;
    QAction* mAboutAction = nullptr;
    TrayPicture mPicture;
    QString mIconPath;
    QString mToolTip;
    // A hidden icon is not drawn: its picture and tooltip wait until it is shown.
    bool mIconShown = false;
    int mChatCounter = 0;
    boost::function<void()> mFeedbackLauncher;
    EndRemoteSupport mEndRemoteSupport;
    SmartPtr<CloseClientHelper> mEndingRemoteSupport;
};
