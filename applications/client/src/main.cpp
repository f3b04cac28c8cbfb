// The client executable: every process role of the product starts here; the start mode on
// the command line picks the start template.

#include "ClientEntry.h"
#include "ConnectionStateLines.h"
#include "WindowedClient.h"
#include "applet/HandOverCalls.h"
#include "domainmodel/online/DesiredConnection.h"
#include "io/unix/StandardStreams.h"
#include "io/unix/WriteFailureSignals.h"
#include "mem/LargeBlockReuse.h"
#include "service/DO_Repository.h"
#include "startup/Controller/StartupStrategies.h"
#include "startup/Templates/AsClient.h"

#include <iostream>

int main(int argc, char** argv)
{
    // The state lines go to the standard output, and helpers take over the standard streams.
    hx::io::openClosedStandardStreams();
    // A log past the file-size limit or a closed reader of the state lines is a failed write,
    // not the end of the customer's session.
    hx::io::ignoreWriteFailureSignals();
    hx::mem::keepLargeBlocksForReuse();
    application::controller::AsClient::appletFactory() = [](application::service::DO_Repository* objects,
                                                            const boost::shared_ptr<service::ProcessRightToLifeObserver>& guard,
                                                            hx::commandLineInterface& commandLine) {
        return std::unique_ptr<application::controller::IApplet>(
            new client::WindowedClient(objects, guard, commandLine, std::cout));
    };
    // A second start hands its connect ID and the window to the rightful instance.
    application::controller::AsClient::handOverCalls() = [](service::IPC_ClientService& client,
                                                             quvenal::PrivilegeOfProcess target) {
        HandOverCalls::send(client, target);
    };
    application::controller::AsClient::headlessAppletFactory() =
        [](application::service::DO_Repository* objects, const boost::shared_ptr<service::ProcessRightToLifeObserver>&,
           hx::commandLineInterface&) {
            return std::unique_ptr<application::controller::IApplet>(
                new client::ConnectionStateLines(objects->instance<application::dm::DesiredConnection>(), std::cout));
        };
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return client::runClient(arguments, &application::controller::createStartupTemplate, std::cout);
}
