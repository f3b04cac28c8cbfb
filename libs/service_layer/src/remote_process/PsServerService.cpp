#include "remote_process/PsServerService.h"

#include "log/FullLog.h"
#include "threading/Posting.h"

namespace service {

void PsServerService::runAs(const std::string&, const std::string&, const std::string&, const SystemAccount&, int32_t,
                            int32_t, int32_t, const std::string&, const std::string&, const Pairs&,
                            const Started& started)
{
    hx::FullLog(hx::LogWarning) << "attached starts are not available in this program";
    if (!started.empty())
        hx::threading::post2current(
            hx::delegate::makeFunctorBox([started] { started(hx::melko_NotImplemented, std::string()); }));
}

void PsServerService::terminateAllPsOf(int32_t session)
{
    hx::FullLog(hx::LogInfo) << "no tool processes of login session " << session << " to terminate";
}

} // namespace service
