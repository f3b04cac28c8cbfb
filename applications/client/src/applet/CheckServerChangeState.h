#pragma once
// The first working state of the customer module: a start may name a connection server on its
// command line ("gateway"). A change within the maker's own servers, or between two servers
// outside them, is taken silently; a change from the maker's servers to another one, or back,
// is put to the user: take over the new server, keep the current one, or cancel this start.
// Posts DONE_EVENT, or QUIT_EVENT for a cancelled start. Main thread.

#include "applet/AppletState.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "smart_ptr/SmartPtr.h"

namespace application::dm {
class Configuration;
}

class CheckServerChangeState : public application::AppState {
    Q_OBJECT
public:
    static CheckServerChangeState* createAndAddTo(application::AppStateMachine& machine,
                                                  application::service::DO_Repository& repository,
                                                  hx::commandLineInterface* commandLine);
    CheckServerChangeState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                           hx::commandLineInterface* commandLine);
    ~CheckServerChangeState() override;

    // The server this start names: the "gateway" option as an HTTPS address on port 443.
    application::dm::Url_w_SSH_Auth requestedServer() const;
    application::dm::Url_w_SSH_Auth currentServer() const;

protected:
    void onEntry(QEvent* event) override;

private:
    void askUserHowToProceed(const application::dm::Url_w_SSH_Auth& requested);
    void onOverwrite(const application::dm::Url_w_SSH_Auth& requested);
    void onKeepOldServer();
    void sendDoneEvent();
    void sendQuitEvent();
    SmartPtr<application::dm::Configuration> configuration() const;

    hx::commandLineInterface* mCommandLine;
};
