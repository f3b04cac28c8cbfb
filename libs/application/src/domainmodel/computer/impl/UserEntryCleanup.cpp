#include "domainmodel/computer/impl/UserEntryCleanup.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/TemporaryUserDescription.h"

#include <set>

namespace application::dm {

void UserEntryCleanup::run(Computer& record)
{
    hx::threading::ProcessList running;
    hx::threading::GetProcessList(running, -1);
    run(record, running);
}

void UserEntryCleanup::run(Computer& record, const hx::threading::ProcessList& running)
{
    if (running.empty())
        return;
    std::set<uint64_t> alive;
    for (const auto& process : running)
        alive.insert(static_cast<uint64_t>(process.mProcessId));
    // The map is ordered by key, so the entries leave in key order.
    for (const auto& [key, entry] : record.allUserDescriptions())
        if (entry && !alive.count(entry->processId))
            record.signOff(key);
}

} // namespace application::dm
