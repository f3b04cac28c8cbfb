#pragma once
// The one-line status bar that tells how the connection to the connection server stands: a
// small online, busy or offline icon and a text that, after a failed attempt, says why and
// offers a link to the remedy (the settings, the proxy login, the maker's maintenance page).
// After setup it follows the desired connection by itself. The first error shown stays on
// display through a reconnect loop until a connection succeeded, so that the reason of the first
// failure is not hidden. Links are command words compared case-sensitively, never addresses.
// Its container shows and hides it. Main thread.

#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <memory>

namespace application::dm {
class DesiredConnection;
}

class ProxyNeedsAuth;
class Ui_ConnectionStateView;

class ConnectionStateView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT
public:
    static constexpr uint32_t cHistory = 20;

    explicit ConnectionStateView(QWidget* parent = nullptr);
    ~ConnectionStateView() override;

    // Binds the repository and the desired connection, joins the bus and shows the current state
    // before it returns.
    void setup(application::service::DO_Repository& repository, application::EventBus& bus);

    void updateConnectionStateView();
    void onUrlWithinLabelClicked(const QString& link);
    void resetLastConnectionError() { mShownError = hx::NoError; }

    // The proxy login opened last from the link, empty before.
    const boost::shared_ptr<ProxyNeedsAuth>& proxyLoginDialog() const { return mProxyLogin; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int cTextPixels = 12;

    void setupUI();
    void bindDM_Events();
    void updateStateText(hx::ErrorID id);
    void createAndShowSettings();
    void createAndShowProxyLogin();
    // The desired connection follows accepted settings by itself; nothing is left to do here.
    void onConnectionSettingsChanged() {}
    void setStatusIcon(const boost::shared_ptr<QPixmap>& icon);
    void setStatusText(const QString& text);
    void fitStatusText();

    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    hx::ErrorID mShownError = hx::NoError;
    std::unique_ptr<Ui_ConnectionStateView> mForm;
    boost::shared_ptr<ProxyNeedsAuth> mProxyLogin;
    boost::shared_ptr<QPixmap> mOnlineIcon;
    boost::shared_ptr<QPixmap> mBusyIcon;
    boost::shared_ptr<QPixmap> mOfflineIcon;
    QString mStatusText;
};
