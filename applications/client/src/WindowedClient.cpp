/*
 * Ties the lifetimes of the state lines and the applet together. Both are built in the
 * constructor, but the lines write nothing until start() is called.
 */
#include "WindowedClient.h"

#include "ConnectionStateLines.h"
#include "applet/SupportGuestUI.h"
#include "domainmodel/online/DesiredConnection.h"
#include "service/DO_Repository.h"

namespace client {

WindowedClient::WindowedClient(application::service::DO_Repository* objects,
                               const boost::shared_ptr<::service::ProcessRightToLifeObserver>& guard,
                               hx::commandLineInterface& commandLine, std::ostream& out)
    : mLines(new ConnectionStateLines(objects->instance<application::dm::DesiredConnection>(), out)),
      mApplet(new SupportGuestUI(objects, guard, &commandLine))
{
}

// The applet goes first: its window reads the connection the lines follow.
WindowedClient::~WindowedClient()
{
    mApplet.reset();
    mLines.reset();
}

void WindowedClient::start()
{
    // The lines start first, so the current connection state is written before the applet starts
    // and its later changes are followed.
    mLines->start();
    mApplet->start();
}

} // namespace client
