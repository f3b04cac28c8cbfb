#include "service/private/ExternalToolUpdater.h"

#include "io/Path.h"
#include "service/private/ParseToolConfig.h"
#include "startup/ProductEnums.h"

#include <QDir>
#include <QFileInfo>

#include <sstream>

namespace service {

namespace {

template <class Enum> std::string nameOf(Enum value)
{
    std::ostringstream name;
    name << value;
    return name.str();
}

} // namespace

ExternalToolUpdater::ExternalToolUpdater(const std::string& toolRoot) : GenericUpdate(toolRoot) {}

void ExternalToolUpdater::findApps(melko::COMPONENT_ROLE, const VersionRange&, const std::string&,
                                   const UpdateCallback& done)
{
    done(hx::melko_NotImplemented);
}

void ExternalToolUpdater::updateApps(melko::COMPONENT_ROLE, const VersionRange&, const std::string&,
                                     const UpdateCallback& done, const ProgressCallback&)
{
    done(hx::melko_NotImplemented);
}

void ExternalToolUpdater::findToolInfo(const std::string& name, const std::string& address, const ToolCallback& found,
                                       const UpdateCallback& failed)
{
    getUpdateInfoDoc(
        address, [name, found, failed](const std::string& document) { onToolConfig(document, name, found, failed); },
        failed);
}

void ExternalToolUpdater::onToolConfig(const std::string& document, const std::string& name,
                                       const ToolCallback& found, const UpdateCallback& failed)
{
    melko::ProductInfo query;
    query.merge(name, nameOf(melko::currentOS()), nameOf(melko::debug));
    hx::ErrorID code = hx::NoError;
    const SmartPtr<melko::ToolPackage> tool = ParseToolConfig(document).findPackage(&code, query);
    if (!tool)
        return failed(code != hx::NoError ? code : hx::hx_UpdateInfoNotFound);
    // Without an item there is nothing to install and no version to put into its paths.
    if (!tool->mItem)
        return failed(hx::hx_WrongParameter);
    tool->mItem = tool->mItem->expandedWith(melko::Item::cVersionMacro, tool->mItem->minVersion().asString());
    if (code != hx::NoError)
        return failed(code);
    found(tool);
}

void ExternalToolUpdater::findApps(const std::string& path, const std::string& address,
                                   const ToolEntriesCallback& done)
{
    initState();
    hx::ErrorID code = hx::NoError;
    const SmartPtr<melko::Package> package = createPackage(path, address, code);
    const hx::ErrorID lookup = findExistingPackageContent(package);
    hx::merge(&code, lookup);
    Entries found;
    if (lookup == hx::NoError)
        found.push_back(EntryPoint{entryPath(), melko::VersionInfo(), package->mStartParams});
    ++mFinished;
    done(code, found);
}

void ExternalToolUpdater::updateApps(const std::string& path, const std::string& address,
                                     const ToolEntriesCallback& done, const ProgressCallback& progress)
{
    initState();
    hx::ErrorID code = hx::NoError;
    const SmartPtr<melko::Package> package = createPackage(path, address, code);
    // The generic update appends the installed entry just before it answers, so the last
    // shared entry is this request's even while others run.
    updateOrFinishPackage(
        code, package,
        [this, done](hx::ErrorID result) {
            done(result, result == hx::NoError && !entries().empty() ? Entries{entries().back()} : Entries{});
        },
        progress);
}

bool ExternalToolUpdater::isValidDownload(const melko::VersionInfo& version, const std::string& path) const
{
    return version.isValid() || isZipArchive(path);
}

void ExternalToolUpdater::findMissingItem(ItemPaths& paths)
{
    if (!paths.foundItems.empty())
        return;
    GenericUpdate::findMissingItem(paths.foundItems, paths.searchFolders, paths.localName);
    removeDuplicates(paths.foundItems);
}

std::string ExternalToolUpdater::canonicalPath(const std::string& path)
{
    if (path.empty())
        return path;
    const QFileInfo file(QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(path))));
    const QString folder = file.absoluteDir().canonicalPath();
    return (folder.isEmpty() ? file.absoluteFilePath() : folder + "/" + file.fileName()).toStdString();
}

SmartPtr<melko::Package> ExternalToolUpdater::createPackage(const std::string& path, const std::string& address,
                                                            hx::ErrorID& code)
{
    SmartPtr<melko::Package> package(new melko::Package);
    const std::string canonical = canonicalPath(path);
    const std::string folder = hx::io::splitPath(canonical).first;
    const std::string name = hx::io::splitPath(folder.empty() ? folder : folder.substr(0, folder.size() - 1)).second;
    package->mProduct.merge(name, nameOf(melko::currentOS()), nameOf(melko::currentFlavour()));
    package->mFirstItem = melko::Item::create(&code, canonical, address, "1.0.0.0", "1.0.0.0", {});
    package->mItems.push_back(package->mFirstItem);
    return package;
}

} // namespace service
