#include "service/private/ExternalToolUpdater.h"

#include "io/Path.h"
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

void ExternalToolUpdater::updateApps(const std::string& path, const std::string& address,
                                     const UpdateCallback& done, const ProgressCallback& progress)
{
    initState();
    hx::ErrorID code = hx::NoError;
    const SmartPtr<melko::Package> package = createPackage(path, address, code);
    updateOrFinishPackage(code, package, done, progress);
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
