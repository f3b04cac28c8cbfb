#pragma once
// The deployer of external tools: looks a tool up in a tool configuration, tells whether a
// tool file is present, downloads a tool from its address and installs it into a target
// folder, reporting progress and the end. A service of the main thread; answers arrive on it.

#include "ErrorID.h"
#include "service/Service.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace melko {
class ToolPackage;
}

namespace service {

class ExternalToolDeploy : public Service {
public:
    static constexpr const char* cTypeName = "ExternalToolDeploy";
    using Done = boost::function<void(hx::ErrorID)>;
    using Progress = boost::function<void(int64_t done, int64_t total)>;
    using Found = boost::function<void(const SmartPtr<melko::ToolPackage>&)>;

    // The tool of that name in the tool configuration at the address: found, or failed once
    // with the code.
    virtual void findToolInfo(const std::string& name, const std::string& url, const Found& found,
                              const Done& failed) = 0;
    // 0 when the tool file at the target path is present, else the code of the search.
    virtual void findApps(const std::string& targetPath, const std::string& url, const Done& done) = 0;

    // One answer through done; progress may be empty.
    virtual void updateApps(const std::string& targetPath, const std::string& url, const Done& done,
                            const Progress& progress) = 0;
    // Cancels the running deployment from the address; its done answers hx_UserCanceldAction.
    virtual void cancel(const std::string& url) = 0;
};

} // namespace service
