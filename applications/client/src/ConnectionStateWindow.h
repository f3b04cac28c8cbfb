#pragma once
// The window a client process with user interface shows until the applet exists: the state of
// the desired connection to the server (OFFLINE, CONNECTING, ONLINE, ...) and its last error.
// Closing it ends the event loop with a regular quit. Main thread.

#include "ErrorID.h"
#include "domainmodel/DomainEnumerations.h"
#include "startup/Templates/Applet.h"

#include <QWidget>

class QLabel;

namespace client {

class ConnectionStateWindow : public QWidget, public application::controller::IApplet {
    Q_OBJECT

public:
    ConnectionStateWindow();
    ~ConnectionStateWindow() override;

    void start() override;
    void showState(application::dm::CurrentOnlineState state, hx::ErrorID error);

    QString stateText() const;
    QString errorText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* mState;
    QLabel* mError;
};

} // namespace client
