#include "service/private/ExternalToolDeployImpl.h"

#include "startup/ProductInfo.h"
#include "transport/Url.h"

namespace service {

namespace {

// The deployment tells whether a tool is there; where it is, the caller named.
ExternalToolUpdater::ToolEntriesCallback codeOnly(const ExternalToolDeploy::Done& done)
{
    return [done](hx::ErrorID code, const GenericUpdate::Entries&) { done(code); };
}

} // namespace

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

bool ExternalToolDeployImpl::liesBelowToolRoot(const std::string& targetPath) const
{
    return GenericUpdate::liesBelow(mToolRoot, ExternalToolUpdater::canonicalPath(targetPath));
}

void ExternalToolDeployImpl::findToolInfo(const std::string& name, const std::string& url, const Found& found,
                                          const Done& failed)
{
    mUpdater.findToolInfo(name, url, found, failed);
}

void ExternalToolDeployImpl::findApps(const std::string& targetPath, const std::string& url, const Done& done)
{
    if (!liesBelowToolRoot(targetPath))
        return done(hx::hx_AccessDenied);
    mUpdater.findApps(targetPath, url, codeOnly(done));
}

void ExternalToolDeployImpl::updateApps(const std::string& targetPath, const std::string& url, const Done& done,
                                        const Progress& progress)
{
    if (!liesBelowToolRoot(targetPath))
        return done(hx::hx_AccessDenied);
    mUpdater.updateApps(targetPath, url, codeOnly(done), progress);
}

void ExternalToolDeployImpl::cancel(const std::string& url)
{
    mUpdater.cancelUpdate(sl::Url(url));
}

} // namespace service
