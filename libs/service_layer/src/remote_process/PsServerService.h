#pragma once
// The service that starts processes attached to a caller and keeps them under control, each
// reachable at a control endpoint that it forwards through the server connection. It
// announces a change (notifyChange) when a process's forwarding address changes and when a
// process has been cleaned up. Looked up as "PsServerService" on the main thread.

#include "ErrorID.h"
#include "os_abstraction/SystemAccount.h"
#include "remote_process/PsInfo.h"
#include "service/Service.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace service {

class PsServerService : public Service {
public:
    static constexpr const char* cTypeName = "PsServerService";
    // Each process with the server-side address of its forwarding (empty until it stands).
    using PsMap = std::map<PsInfo, sl::Url>;

    // (0 and the new process uid) once the start succeeded, else (the start's error, "").
    using Started = boost::function<void(hx::ErrorID, const std::string&)>;
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    virtual const PsMap& getPsConst() const = 0;
    // Starts the program attached to the starter through the process-execution agent, which
    // ends as the finish mode (by its name) says; the creator is the starter's company account
    // and the pairs travel with the process. Answers started exactly once, never inside the call.
    virtual void runAs(const std::string& executable, const std::string& workingDir, const std::string& commandLine,
                       const SystemAccount& account, int32_t session, int32_t flags, int32_t elevation,
                       const std::string& finish, const std::string& creator, const Pairs& custom,
                       const Started& started) = 0;
    // Ends every process it keeps that was started in the login session (-2: the calling
    // process's own session, whatever its number).
    virtual void terminateAllPsOf(int32_t session) = 0;
};

} // namespace service
