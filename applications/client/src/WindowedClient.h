#pragma once
// What a client process with a user interface runs: the applet, and beside it the connection
// state lines on the terminal, which tell how the process is doing where no one sees its
// window (a display drawn off screen, a test reading the output). Main thread.

#include "startup/Templates/Applet.h"

#include <iosfwd>
#include <memory>

class SupportGuestUI;

namespace client {

class ConnectionStateLines;

class WindowedClient : public application::controller::IApplet {
public:
    WindowedClient(application::service::DO_Repository* objects,
                   const boost::shared_ptr<::service::ProcessRightToLifeObserver>& guard,
                   hx::commandLineInterface& commandLine, std::ostream& out);
    ~WindowedClient() override;

    void start() override;
    SupportGuestUI& applet() { return *mApplet; }

private:
    std::unique_ptr<ConnectionStateLines> mLines;
    std::unique_ptr<SupportGuestUI> mApplet;
};

} // namespace client
