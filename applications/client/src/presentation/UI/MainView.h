#pragma once
// The one main window of a client process with a user interface: a fixed-width window with a
// branded header (company logo and name, help and settings buttons), the current-events strip,
// a content area showing exactly one view at a time, and a footer with product and version.
// The applet's states put their views into it; it brands itself with the company of the
// current support case (its logo loaded only once the window was first shown), greys the
// content out while the server connection has failed, and follows the user-interface events
// of the applet's bus. Main thread only.
#include "delegate/Observable.h"
#include "presentation/UI/SettingsDialogs.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QDialog>
#include <QPointer>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace hx {
class commandLineInterface;
}
namespace application::dm {
class CompanyAccount;
class Configuration;
class DesiredConnection;
class LocalComputer;
class LoggedOnUser;
} // namespace application::dm

class AskForConfirmation;
class WrongPasswordPause;
class Ui_MainView;

class MainView : public QDialog,
                 public hx::delegate::Observable,
                 public application::DM_AccessTools,
                 public application::EventBusEndpoint {
    Q_OBJECT
public:
    static constexpr const char* cGeometryKey = "ClientMainView";
    static constexpr const char* cDefaultBackground = "#393a42";
    static constexpr const char* cDefaultText = "#eaeaea";
    // How the settings dialog is opened; replaceable so that the settings flow can be watched.
    using SettingsOpener = boost::function<void(client_views::SettingsKind, QWidget* parent)>;

    MainView(application::service::DO_Repository& repository, application::EventBus& bus,
             hx::commandLineInterface* commandLine);
    ~MainView() override;

    bool hide();
    void activate() { activateWindow(); }
    // The window never owns a view: its state keeps and destroys it.
    void addContentWidget(QWidget* view);
    // Where a content view is best built, so that joining the window does not move it.
    QWidget* contentArea() const;
    void hideSettingsButton();
    void showSettingsButton();
    void saveGeometryToConfiguration();
    void restoreGeometryFromConfiguration();
    void cancelEvent();
    void onSwitchToDone(hx::ErrorID error, long value);
    void setSettingsOpener(const SettingsOpener& opener) { mOpenSettings = opener; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Escape does nothing: the window ends only through its close button or its states.
    void reject() override;

public Q_SLOTS:
    void onOpenSettingsRequest();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void onEventBus(const boost::shared_ptr<QEvent>& event) override;

private:
    void setupUI();
    void bindDM_Events();
    void onChangedModel();
    void updateCompanyAccountView();
    void update2CompanyColors();
    void updateViewRelatedToConnectionState();
    void greyOutContent();
    void freeContent();
    void tryHookCallbacks();
    void setCompanyLogo(const std::string& id);
    void loadCompanyLogo();
    void setCompanyNameToView(const std::string& name);
    void setFixedWindowHeight(int height);
    void fitIntoScreen();
    void takeOutContentViews();
    bool isRemoteHostProcess() const;
    void createAndShowSettingPasswordDlg();
    void createAndShowSettings(bool unused);

    hx::commandLineInterface* mCommandLine;
    SmartPtr<application::dm::Configuration> mConfiguration;
    SmartPtr<application::dm::LocalComputer> mLocalComputer;
    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    SmartPtr<application::dm::CompanyAccount> mCompanyAccount;
    SmartPtr<application::dm::LoggedOnUser> mLoggedOnUser;
    Ui_MainView* mForm = nullptr;
    boost::shared_ptr<AskForConfirmation> mConfirmationAsker;
    std::unique_ptr<WrongPasswordPause> mPasswordPause;
    SettingsOpener mOpenSettings;
    std::string mCompanyLogoId;
    QPointer<QWidget> mFocusOnceFree;
    bool mLogoMayLoad = false;
    int mDesignedHeight = 0;
};
