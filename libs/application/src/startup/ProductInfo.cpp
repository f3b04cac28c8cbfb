#include "startup/ProductInfo.h"

#include "StartModes.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "startup/MelkoStartModeConfig.h"
#include "startup/RepositoryGuard.h"
#include "threading/LoginSessions.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace melko {

namespace {

const char* const kProductFolder = "/melko/";

std::string withSeparator(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share/.
std::string userDataDirectory()
{
    const char* configured = std::getenv("XDG_DATA_HOME");
    if (configured && configured[0] == '/')
        return withSeparator(configured);
    return withSeparator(hx::io::homeFolder()) + ".local/share/";
}

bool fieldMatches(const std::string& field, const std::string& argument)
{
    return field.empty() || argument.empty() || field == argument;
}

// Removes a folder with everything below it, inside its base only; a missing folder counts
// as removed.
hx::ErrorID removeBelow(const std::string& base, const std::string& folder)
{
    struct stat st {};
    if (lstat(hx::io::Path::StripFinalSeparator(folder).c_str(), &st) != 0 && errno == ENOENT)
        return hx::NoError;
    if (!RepositoryGuard::liesBelow(base, folder))
        return hx::hx_AccessDenied;
    errno = 0;
    return hx::io::Remove(folder, false, nullptr);
}

} // namespace

ProductInfo::ProductInfo(const MelkoStartModeConfig& config)
{
    init(config);
}

ProductInfo::ProductInfo(const std::string& company, const std::string& product, FLAVOUR flavour,
                         const std::string& location)
{
    init(createApplicationName(company, product), flavour, undefined, location);
}

ProductInfo::ProductInfo(const std::string& name, FLAVOUR flavour, DEMAND demand, const std::string& location)
{
    init(name, flavour, demand, location);
}

ProductInfo::ProductInfo(const std::string& name, FLAVOUR flavour, const std::string& location)
{
    init(name, flavour, undefined, location);
}

void ProductInfo::init(const MelkoStartModeConfig& config)
{
    init(createApplicationName(config.companyName(), config.productName()), release, undefined,
         config.updateInfoLocation());
}

void ProductInfo::init(const std::string& name, FLAVOUR flavour, DEMAND demand, const std::string& location)
{
    mOs = hx::toString(currentOS());
    mFlavour = hx::toString(flavour);
    mApplicationName = name;
    mUpdateInfoLocation = location;
    setDemand(demand);
}

void ProductInfo::init(const std::string& name, const std::string& location)
{
    init(name, release, undefined, location);
}

void ProductInfo::init(const std::string& name, DEMAND demand, const std::string& location)
{
    init(name, release, demand, location);
}

void ProductInfo::setDemand(DEMAND demand)
{
    mDemand = hx::toString(demand);
}

void ProductInfo::merge(const std::string& name, const std::string& os, const std::string& flavour)
{
    ccSet(&mApplicationName, name);
    ccSet(&mOs, os);
    ccSet(&mFlavour, flavour);
}

bool ProductInfo::equals(const std::string& name, const std::string& os, const std::string& flavour) const
{
    return fieldMatches(mApplicationName, name) && fieldMatches(mOs, os) && fieldMatches(mFlavour, flavour);
}

bool ProductInfo::equals(const std::string& name, const std::string& os, const std::string& flavour,
                         const std::string& demand) const
{
    return equals(name, os, flavour) && fieldMatches(mDemand, demand);
}

std::string ProductInfo::createApplicationName(const std::string& company, const std::string& product)
{
    return company + "." + product;
}

FLAVOUR ProductInfo::currentFlavour()
{
    return melko::currentFlavour();
}

std::string ProductInfo::getGlobalRoot()
{
    return hx::io::sharedRootDirectory() + quvenal::MakerFolder + kProductFolder;
}

std::string ProductInfo::getUserRoot()
{
    return userDataDirectory() + quvenal::MakerFolder + kProductFolder;
}

std::string ProductInfo::getToolsRoot()
{
    return hx::io::sharedRootDirectory() + quvenal::MakerFolder + "/tools";
}

std::string ProductInfo::getRepositoryRoot()
{
    return hx::threading::isElevated() ? getGlobalRoot() : getUserRoot();
}

std::string ProductInfo::getRootBase(const std::string& root)
{
    const std::string userBase = userDataDirectory();
    return root.compare(0, userBase.size(), userBase) == 0 ? userBase : hx::io::sharedRootDirectory();
}

std::string ProductInfo::getRepositoryLocationWoVersion(const std::string& name, const std::string& flavour,
                                                        const ComponentInfo& component, const std::string& root)
{
    if (component.mComponent == logging)
        return root + "Logs/";
    const std::string componentName = hx::toString(component.mComponent);
    const bool common = component.mComponent == melko_app || component.mComponent == flashplayer;
    if ((!common && !RepositoryGuard::isPlainName(name)) || !RepositoryGuard::isPlainName(flavour)) {
        hx::FullLog(hx::LogError) << "no repository folder for the package '" << name << "' in the flavour '"
                                  << flavour << "': not a plain folder name" << std::endl;
        return std::string();
    }
    return root + (common ? std::string("Common") : name) + "/" + componentName + "/" + flavour + "/";
}

std::string ProductInfo::getRepositoryLocation(const ComponentInfo& component) const
{
    std::string location = getRepositoryLocationWoVersion(mApplicationName, mFlavour, component, getRepositoryRoot());
    if (location.empty())
        return location;
    if (component.mComponent != logging)
        location += component.mVersion.asString() + "/";
    return hx::io::toOSDependent(location);
}

std::string ProductInfo::expandMelkoPath(const std::string& path)
{
    static const std::string macro = quvenal::ToolDirectory;
    const std::string toolsRoot = getToolsRoot();
    std::string expanded;
    size_t from = 0;
    for (size_t at = path.find(macro); at != std::string::npos; at = path.find(macro, from)) {
        expanded.append(path, from, at - from).append(toolsRoot);
        from = at + macro.size();
    }
    return expanded.append(path, from, std::string::npos);
}

hx::ErrorID ProductInfo::clearRepository()
{
    hx::ErrorID result = hx::NoError;
    for (const std::string& root : {getGlobalRoot(), getUserRoot()})
        hx::merge(&result, removeBelow(getRootBase(root), root));
    return result;
}

hx::ErrorID ProductInfo::clearRepository(const ProductInfo& product)
{
    hx::ErrorID result = hx::NoError;
    const ComponentInfo artifactsComponent(artifacts, VersionInfo());
    for (const std::string& root : {getRepositoryRoot(), getUserRoot()}) {
        for (FLAVOUR flavour : {debug, release, dontCare}) {
            const std::string folder = getRepositoryLocationWoVersion(product.getApplicationName(),
                                                                      hx::toString(flavour), artifactsComponent, root);
            hx::merge(&result, folder.empty() ? hx::hx_WrongName : removeBelow(getRootBase(root), folder));
        }
    }
    return result;
}

void ccSet(std::string* target, const std::string& value)
{
    if (target && !value.empty())
        *target = value;
}

} // namespace melko
