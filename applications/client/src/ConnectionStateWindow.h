#pragma once
// The window a client process with user interface shows until the applet exists: the state of
// the desired connection to the server (OFFLINE, CONNECTING, ONLINE, ...) and its last error,
// following the desired connection's change announcements. Each shown change is also written
// as one line to the given stream (the terminal, where the window is drawn off screen).
// Closing it ends the event loop with a regular quit. Main thread.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainEnumerations.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Templates/Applet.h"

#include <QWidget>

#include <iosfwd>

class QLabel;

namespace application::dm {
class DesiredConnection;
}

namespace client {

class ConnectionStateWindow : public QWidget, public application::controller::IApplet, public hx::delegate::CallBack {
    Q_OBJECT

public:
    // Without a desired connection it shows OFFLINE; without a stream it writes no lines.
    explicit ConnectionStateWindow(const SmartPtr<application::dm::DesiredConnection>& connection = {},
                                   std::ostream* stateLines = nullptr);
    ~ConnectionStateWindow() override;

    void start() override;
    void showState(application::dm::CurrentOnlineState state, hx::ErrorID error);

    QString stateText() const;
    QString errorText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onConnectionChanged();

    SmartPtr<application::dm::DesiredConnection> mConnection;
    std::ostream* mStateLines;
    QLabel* mState;
    QLabel* mError;
};

} // namespace client
