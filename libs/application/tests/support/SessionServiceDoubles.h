#pragma once
// The services an owning OS-session resource binds, as doubles for tests: an operating system
// that tells a given session, process and user, and a process server whose process list the
// test sets. With the VNC and SFTP server doubles of the service layer they make the whole
// surrounding of a resource. Owner thread only.

#include "doubles/UnavailablePsServerService.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/ServiceRepository.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class OperatingSystemDouble : public service::OS_AbstractionService {
public:
    std::string hostName() const override { return "host"; }
    uint32_t currentProcessId() const override { return processId; }
    std::string userName() const override { return user; }
    uint32_t currentProcessWindowsSessionId() const override { return session; }
    uint32_t currentConsoleWindowsSessionId() const override { return console; }

    uint32_t processId = 4242;
    std::string user = "ann";
    uint32_t session = 7;
    uint32_t console = 7;
};

class ProcessServerDouble : public service::UnavailablePsServerService {
public:
    const PsMap& getPsConst() const override { return processes; }
    // Takes the list and announces a change.
    void set(const PsMap& now)
    {
        processes = now;
        notifyChange();
    }
    // Records the login session whose tools are to end.
    void terminateAllPsOf(int32_t session) override { terminated.push_back(session); }

    PsMap processes;
    std::vector<int32_t> terminated;
};

// Enters the operating system and process server doubles (made on the calling thread).
inline void registerSessionServiceDoubles(service::ServiceRepository& services, OperatingSystemDouble* os,
                                          ProcessServerDouble* processes)
{
    services.registerType(service::OS_AbstractionService::cTypeName, SmartPtr<service::Service>(os));
    services.registerType(service::PsServerService::cTypeName, SmartPtr<service::Service>(processes));
}

} // namespace test_support
