#include "startup/LockFailure.h"

#include "log/FullLog.h"
#include "process/ProcessRightToLifeObserver.h"

namespace application::controller {

hx::ErrorID LockFailure::report(const ::service::ProcessRightToLifeObserver* guard, std::ostream& errors)
{
    const std::string problem = guard ? guard->lockProblem() : std::string();
    if (problem.empty())
        return hx::NoError;
    hx::FullLog(hx::LogError) << "the single-instance lock cannot be taken: " << problem << ", leaving";
    errors << "Error: the single-instance lock cannot be taken: " << problem << std::endl;
    return hx::hx_CouldNotCreateFile;
}

} // namespace application::controller
