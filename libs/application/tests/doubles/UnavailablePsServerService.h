#pragma once
// A process server for tests that start no agent: it keeps no processes, every attached start
// fails with hx_CouldNotExecuteProcess on a later turn (so a caller never waits on a process
// that was not started), and ending a session's processes ends none. Main thread only.

#include "remote_process/PsServerService.h"
#include "threading/Posting.h"

namespace service {

class UnavailablePsServerService : public PsServerService {
public:
    const PsMap& getPsConst() const override { return mNone; }
    void runAs(const std::string&, const std::string&, const std::string&, const SystemAccount&, int32_t, int32_t,
               int32_t, const std::string&, const std::string&, const Pairs&, const Started& started) override
    {
        if (!started.empty())
            hx::threading::post2current(hx::delegate::makeFunctorBox(
                [started] { started(hx::hx_CouldNotExecuteProcess, std::string()); }));
    }
    void terminateAllPsOf(int32_t) override {}

private:
    PsMap mNone;
};

} // namespace service
