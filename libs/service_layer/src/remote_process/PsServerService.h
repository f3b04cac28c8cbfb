#pragma once
// The service that starts processes attached to a caller and keeps them under control, each
// reachable at a control endpoint that it forwards through the server connection. It
// announces a change (notifyChange) when a process's forwarding address changes and when a
// process has been cleaned up. Looked up as "PsServerService" on the main thread.

#include "remote_process/PsInfo.h"
#include "service/Service.h"
#include "transport/Url.h"

#include <map>

namespace service {

class PsServerService : public Service {
public:
    static constexpr const char* cTypeName = "PsServerService";
    // Each process with the server-side address of its forwarding (empty until it stands).
    using PsMap = std::map<PsInfo, sl::Url>;

    virtual const PsMap& getPsConst() const = 0;
};

} // namespace service
