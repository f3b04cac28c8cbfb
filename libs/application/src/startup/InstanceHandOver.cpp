#include "startup/InstanceHandOver.h"

#include "log/FullLog.h"
#include "private/PerformSleep.h"
#include "process/IPC_ClientService.h"
#include <chrono>

namespace application::controller {

quvenal::PrivilegeOfProcess InstanceHandOver::target(const Privileges& running)
{
    for (const quvenal::PrivilegeOfProcess candidate :
         {quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, quvenal::STARTED_BY_USER_AS_INTERACTIVE})
        if (running.count(candidate) != 0)
            return candidate;
    return quvenal::UNDEFINED_PRIVILEGE_MODE;
}

quvenal::PrivilegeOfProcess InstanceHandOver::handOver(::service::IPC_ClientService& client,
                                                       const Privileges& running, const Calls& calls)
{
    const quvenal::PrivilegeOfProcess privilege = target(running);
    if (privilege == quvenal::UNDEFINED_PRIVILEGE_MODE)
        return privilege;
    client.connect(privilege);
    // Real time, not the process clock: the other process answers in its own time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cConnectWaitMs);
    while (!client.isConnected(privilege) && std::chrono::steady_clock::now() < deadline)
        hx::performSleepEx(1);
    if (!client.isConnected(privilege)) {
        hx::FullLog(hx::LogError) << "no connection to the running instance " << privilege << " to hand over to";
        return quvenal::UNDEFINED_PRIVILEGE_MODE;
    }
    if (calls)
        calls(client, privilege);
    return privilege;
}

} // namespace application::controller
