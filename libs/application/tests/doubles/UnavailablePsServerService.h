#pragma once
// A process server for tests that start no agent: it keeps no processes, and every attached
// start is refused with melko_NotImplemented, so a caller never waits on a process that was
// not started. Main thread only.

#include "remote_process/PsServerService.h"

namespace service {

class UnavailablePsServerService : public PsServerService {
public:
    const PsMap& getPsConst() const override { return mNone; }

private:
    PsMap mNone;
};

} // namespace service
