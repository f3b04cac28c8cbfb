#pragma once
// What a second customer module of a user does with its request: it hands it to the rightful
// instance of its login session, the one the service started when that one runs, else the one
// the user started, and hands nothing over when neither runs. It connects the IPC client to
// that instance, waits at most 1000 ms for the connection (every 1 ms, serving its own queue
// meanwhile, and looking at the published address again every 50 ms) and then lets the caller
// send the hand-over calls through the client. Main thread.

#include "StartModes.h"

#include <boost/function.hpp>

#include <set>
#include <string>

namespace service {
class IPC_ClientService;
}

namespace application::controller {

class InstanceHandOver {
public:
    static constexpr unsigned int cConnectWaitMs = 1000;
    static constexpr unsigned int cLookAgainMs = 50;
    using Privileges = std::set<quvenal::PrivilegeOfProcess>;
    // Sends the hand-over calls through the client to the instance of that privilege.
    using Calls = boost::function<void(::service::IPC_ClientService& client, quvenal::PrivilegeOfProcess target)>;

    // The privilege to hand over to among the running ones; UNDEFINED_PRIVILEGE_MODE for none.
    static quvenal::PrivilegeOfProcess target(const Privileges& running);
    // The privilege the calls went to; UNDEFINED_PRIVILEGE_MODE when there was none to go to
    // or it did not connect in time (then nothing is sent).
    static quvenal::PrivilegeOfProcess handOver(::service::IPC_ClientService& client, const Privileges& running,
                                                const Calls& calls);

private:
    static void lookAgain(::service::IPC_ClientService& client, quvenal::PrivilegeOfProcess privilege,
                          std::string& looked);
};

} // namespace application::controller
