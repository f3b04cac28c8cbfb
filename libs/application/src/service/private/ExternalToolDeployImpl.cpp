#include "service/private/ExternalToolDeployImpl.h"

#include "startup/ProductInfo.h"
#include "transport/Url.h"

namespace service {

ExternalToolDeployImpl::ExternalToolDeployImpl() : ExternalToolDeployImpl(melko::ProductInfo::getToolsRoot()) {}

ExternalToolDeployImpl::ExternalToolDeployImpl(const std::string& toolRoot)
    : mToolRoot(ExternalToolUpdater::canonicalPath(toolRoot)), mUpdater(mToolRoot)
{
}

ExternalToolDeployImpl::~ExternalToolDeployImpl()
{
    disconnect_all();
}

void ExternalToolDeployImpl::onCreationDone()
{
    mUpdater.set(repository());
    ExternalToolDeploy::onCreationDone();
}

void ExternalToolDeployImpl::updateApps(const std::string& targetPath, const std::string& url, const Done& done,
                                        const Progress& progress)
{
    if (!GenericUpdate::liesBelow(mToolRoot, ExternalToolUpdater::canonicalPath(targetPath))) {
        done(hx::hx_AccessDenied);
        return;
    }
    mUpdater.updateApps(targetPath, url, done, progress);
}

void ExternalToolDeployImpl::cancel(const std::string& url)
{
    mUpdater.cancelUpdate(sl::Url(url));
}

} // namespace service
