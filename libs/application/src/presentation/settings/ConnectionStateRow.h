#pragma once
// The connection-state row that the connection and service pages share: it follows the
// desired connection and the repository's server connection, explains failures in German with
// links to the proxy login and the maintenance page, and keeps the first error it showed while
// the connection retries, until the server connection is confirmed. Texts are translated in the
// owning page's context. Main thread.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "presentation/settings/ConnectionStateRowForm.h"
#include "smart_ptr/SmartPtr.h"

#include <QPixmap>
#include <QString>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class ProxyNeedsAuth;
class QWidget;

namespace application::dm {
class DesiredConnection;
}
namespace application::service {
class DO_Repository;
}

class ConnectionStateRow : public hx::delegate::CallBack {
public:
    ConnectionStateRow(QWidget* page, settings_forms::ConnectionStateRowForm& form, const char* context);
    ~ConnectionStateRow() override;

    // Binds the desired connection, connects the signals of the row's widgets (the button to
    // takeOver) and shows the current state.
    void setup(application::service::DO_Repository& repository, const boost::function<void()>& takeOver);

    void updateConnectionView();
    void updateStateText(hx::ErrorID id);
    void onUrlWithinLabelClicked(const QString& link);
    void createAndShowProxyLogin();
    void setStatusIcon(const boost::shared_ptr<QPixmap>& icon);
    void resetLastConnectionError() { shownError = hx::NoError; }
    void resetLabelText();

    SmartPtr<application::dm::DesiredConnection> desiredConnection;
    boost::shared_ptr<QPixmap> onlineIcon;
    boost::shared_ptr<QPixmap> busyIcon;
    boost::shared_ptr<QPixmap> offlineIcon;
    boost::shared_ptr<ProxyNeedsAuth> proxyLogin;
    hx::ErrorID shownError = hx::NoError;
    QString stateText;

private:
    QString tr(const char* text) const;
    QString link(const char* target, const char* caption) const;
    void show(const QString& text);

    QWidget* mPage;
    settings_forms::ConnectionStateRowForm& mForm;
    const char* mContext;
    application::service::DO_Repository* mRepository = nullptr;
};
