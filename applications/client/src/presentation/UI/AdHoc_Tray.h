#pragma once
// The customer module's tray icon: its picture tells at a glance whether the module is connected
// (ready, remote access off, attention) and, with a support case, whether the customer's screen
// is shown, controlled or visibly recorded; a badge with the number of unread chat postings
// replaces it. Its tooltip says why a connection failed. Its menu brings the
// main window back, switches the start at every login, opens the settings and the About box
// and quits. It never changes a view itself: it posts application events on the applet's bus.
// This platform has no application menu bar, so the settings and About entries live in the
// tray menu; the owning state's show and hide only change whether the settings entry is there.
// The start screen makes it without a case; the waiting and the session states make it with the
// logged-on user and the case's read model, and with the start of the closing of the client,
// which quitting then runs instead of ending the module at once. Main thread only.
#include "presentation/UI/AdHoc_TrayLook.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QIcon>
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
class LoggedOnUser;
class Session;
} // namespace application::dm

class QAction;
class QMenu;
class QWidget;

class AdHoc_Tray : public QObject, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    using StateForTrayIcon = AdHoc_TrayLook::StateForTrayIcon;
    // How an open dialog is made to ask for attention; replaceable so that the alerts can be watched.
    using Alert = boost::function<void(QWidget*)>;
    // Asks the customer, leaves the case and closes the view: the closing helper's start, made
    // by the owning state with the window its questions belong to.
    using StartClosing = boost::function<void()>;

    // Without a support case: the start screen's tray.
    AdHoc_Tray(application::service::DO_Repository& objects, application::EventBus& bus);
    // With the case the logged-on user is in.
    AdHoc_Tray(application::service::DO_Repository& objects, application::EventBus& bus,
               const SmartPtr<application::dm::LoggedOnUser>& user,
               const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry, const StartClosing& startClosing);
    ~AdHoc_Tray() override;

    void show();
    void hide();
    void showTrayIcon();
    void hideTrayIcon();
    void showMenuBarEntries();
    void hideMenuBarEntries();
    void createAndShowSettings() { onSetting(); }
    // The feedback program is a program of another platform: nothing is started here, and the
    // log says so in one line.
    static void createAndShowZelbrin();
    const SmartPtr<application::dm::Configuration>& configuration() const { return mConfiguration; }
    void updateViewModel();
    void updateViews();
    void updateTrayMenuEntry();
    void setAlert(const Alert& alert) { mAlert = alert; }

    QSystemTrayIcon* trayIcon() const { return mTrayIcon.get(); }
    QMenu* contextMenu() const { return mMenu.get(); }
    int chatCounter() const { return mChatCounter; }

public Q_SLOTS:
    void onRestore();
    void onToggleAutostart();
    void onClose();
    void onSetting();
    void onAbout();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onDomainModelChanged();
    void onSessionChanged(const SmartPtr<application::dm::Session>& session);

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override;

private:
    void initTrayIcon();
    void initTrayIconMenu();
    void observeConnection();
    void observeCase();
    void updateStateFlags();
    void updateTrayStateWithState();
    void startClosing();
    void alertOpenDialogs();

    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    SmartPtr<application::dm::Configuration> mConfiguration;
    // Both empty without a support case.
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
    StartClosing mStartClosing;
    AdHoc_TrayLook::SessionFlags mSessionFlags;
    QIcon mIcon;
    TrayPicture mPicture;
    QString mToolTip;
    int mChatCounter = 0;
    std::unique_ptr<QMenu> mMenu;
    std::unique_ptr<QSystemTrayIcon> mTrayIcon;
    QAction* mShowAction = nullptr;
    QAction* mAutostartAction = nullptr;
    QAction* mSettingsAction = nullptr;
    QAction* mAboutAction = nullptr;
    QAction* mQuitAction = nullptr;
    Alert mAlert;
};
