#include "startup/InstanceHandOver.h"

#include "log/FullLog.h"
#include "private/PerformSleep.h"
#include "process/IPC_Addresses.h"
#include "process/IPC_ClientService.h"
#include <chrono>
#include <string>

namespace application::controller {

quvenal::PrivilegeOfProcess InstanceHandOver::target(const Privileges& running)
{
    for (const quvenal::PrivilegeOfProcess candidate :
         {quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, quvenal::STARTED_BY_USER_AS_INTERACTIVE})
        if (running.count(candidate) != 0)
            return candidate;
    return quvenal::UNDEFINED_PRIVILEGE_MODE;
}

// An instance that is still starting holds its right before it publishes its address, and one
// that was killed may have left its address behind for the next one to replace: the client's
// own next look would come only after the wait is over, so the address is looked at here too,
// and a new one is connected to at once.
void InstanceHandOver::lookAgain(::service::IPC_ClientService& client, quvenal::PrivilegeOfProcess privilege,
                                 std::string& looked)
{
    const std::string published = ::service::IPC_Addresses::publishedFor(privilege);
    if (published == looked)
        return;
    looked = published;
    client.connect(privilege);
}

quvenal::PrivilegeOfProcess InstanceHandOver::handOver(::service::IPC_ClientService& client,
                                                       const Privileges& running, const Calls& calls)
{
    const quvenal::PrivilegeOfProcess privilege = target(running);
    if (privilege == quvenal::UNDEFINED_PRIVILEGE_MODE)
        return privilege;
    std::string looked = ::service::IPC_Addresses::publishedFor(privilege);
    client.connect(privilege);
    // Real time, not the process clock: the other process answers in its own time.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(cConnectWaitMs);
    auto nextLook = start + std::chrono::milliseconds(cLookAgainMs);
    while (!client.isConnected(privilege) && std::chrono::steady_clock::now() < deadline) {
        hx::performSleepEx(1);
        if (std::chrono::steady_clock::now() >= nextLook) {
            nextLook += std::chrono::milliseconds(cLookAgainMs);
            lookAgain(client, privilege, looked);
        }
    }
    if (!client.isConnected(privilege)) {
        hx::FullLog(hx::LogError) << "no connection to the running instance " << privilege << " to hand over to";
        return quvenal::UNDEFINED_PRIVILEGE_MODE;
    }
    if (calls)
        calls(client, privilege);
    return privilege;
}

} // namespace application::controller
