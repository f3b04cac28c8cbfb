#pragma once
// The tool deployment of the client: looks tools up in a tool configuration and finds or
// installs a tool file from its download address through the external-tool updater, which it
// owns. A target whose canonical path does not lie below the tool root is refused with
// hx_AccessDenied before anything is looked at or fetched. Registered as "ExternalToolDeploy";
// requests go to the updater at once, without queue.

#include "service/ExternalToolDeploy.h"
#include "service/private/ExternalToolUpdater.h"

#include <string>

namespace service {

class ExternalToolDeployImpl : public ExternalToolDeploy {
public:
    // Below the product's tool root.
    ExternalToolDeployImpl();
    explicit ExternalToolDeployImpl(const std::string& toolRoot);
    ~ExternalToolDeployImpl() override;

    void onCreationDone() override;
    void findToolInfo(const std::string& name, const std::string& url, const Found& found,
                      const Done& failed) override;
    void findApps(const std::string& targetPath, const std::string& url, const Done& done) override;
    void updateApps(const std::string& targetPath, const std::string& url, const Done& done,
                    const Progress& progress) override;
    void cancel(const std::string& url) override;

private:
    bool liesBelowToolRoot(const std::string& targetPath) const;

    std::string mToolRoot;
    ExternalToolUpdater mUpdater;
};

} // namespace service
