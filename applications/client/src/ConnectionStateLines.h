#pragma once
// What a client process without window shows of itself: each change of the desired
// connection's state or last error as one line on the terminal, in the form the window writes
// ("connection to the server: CONNECTING (<error>)"). Main thread.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Templates/Applet.h"

#include <iosfwd>
#include <string>

namespace application::dm {
class DesiredConnection;
}

namespace client {

// "connection to the server: " + the state, then " (" + the error + ")" when there is one.
std::string connectionStateLine(const std::string& stateText, const std::string& errorText);

// What is shown of a connection: its state and last error, OFFLINE without one.
struct ShownConnectionState {
    application::dm::CurrentOnlineState state;
    hx::ErrorID error;
};
ShownConnectionState shownStateOf(const application::dm::DesiredConnection* connection);

class ConnectionStateLines : public application::controller::IApplet, public hx::delegate::CallBack {
public:
    ConnectionStateLines(const SmartPtr<application::dm::DesiredConnection>& connection, std::ostream& out);
    ~ConnectionStateLines() override;

    // Writes the current state and follows the changes from then on.
    void start() override;
    // Writes a line when the state or the error differs from the last line written.
    void show(application::dm::CurrentOnlineState state, hx::ErrorID error);

private:
    void onConnectionChanged();

    SmartPtr<application::dm::DesiredConnection> mConnection;
    std::ostream& mOut;
    std::string mLastLine;
};

} // namespace client
