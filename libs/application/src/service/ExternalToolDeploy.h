#pragma once
// The deployer of external tools: downloads a tool from its address and installs it into a
// target folder, reporting progress and the end. Refuses a tool older than the one installed
// there. A service of the main thread; answers arrive on it.

#include "ErrorID.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace service {

class ExternalToolDeploy : public Service {
public:
    static constexpr const char* cTypeName = "ExternalToolDeploy";
    using Done = boost::function<void(hx::ErrorID)>;
    using Progress = boost::function<void(int64_t done, int64_t total)>;

    // One answer through done; progress may be empty.
    virtual void updateApps(const std::string& targetPath, const std::string& url, const Done& done,
                            const Progress& progress) = 0;
    // Cancels the running deployment from the address; its done answers hx_UserCanceldAction.
    virtual void cancel(const std::string& url) = 0;
};

} // namespace service
