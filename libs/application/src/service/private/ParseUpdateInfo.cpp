#include "service/private/ParseUpdateInfo.h"

#include "log/FullLog.h"
#include "startup/VersionRange.h"
#include "tools/TextConversion.h"

#include <algorithm>

namespace service {

namespace {

// The range that limits no version.
DescriptionDocument::VersionRange anyVersion()
{
    return melko::createVersionRange("*", "*");
}

} // namespace

ParseUpdateInfo::ParseUpdateInfo(const std::string& text) : DescriptionDocument(cRoot, text) {}

SmartPtr<melko::Package> ParseUpdateInfo::findPackage(hx::ErrorID* error, const melko::ProductInfo& product) const
{
    Resolution resolution;
    return findPackage(error, product, resolution);
}

SmartPtr<melko::Package> ParseUpdateInfo::findPackage(hx::ErrorID* error, const melko::ProductInfo& product,
                                                      Resolution& resolution) const
{
    const xml::Node found = findPackageNode(error, beginPackage(), product.getApplicationName(),
                                            readOs(product.getOs()), readFlavour(product.getFlavour()),
                                            melko::roleDontCare, anyVersion());
    if (!found.isValid())
        return SmartPtr<melko::Package>();
    if (std::find(resolution.path.begin(), resolution.path.end(), found.raw()) != resolution.path.end()) {
        hx::FullLog(hx::LogError) << "the package '" << product.getApplicationName()
                                  << "' depends on itself; the dependency is left out" << std::endl;
        hx::merge(error, hx::sl_DataContentError);
        return SmartPtr<melko::Package>();
    }
    return resolve(error, found, resolution);
}

SmartPtr<melko::Package> ParseUpdateInfo::findPackage(hx::ErrorID* error, melko::_OS os, melko::FLAVOUR flavour,
                                                      melko::COMPONENT_ROLE role, const VersionRange& range) const
{
    const std::vector<SmartPtr<melko::Package>> found = findPackages(os, flavour, role, range);
    if (found.empty()) {
        if (error)
            *error = hx::hx_UpdateInfoNotFound;
        return SmartPtr<melko::Package>();
    }
    return found.front();
}

std::vector<SmartPtr<melko::Package>> ParseUpdateInfo::findPackages(melko::_OS os, melko::FLAVOUR flavour,
                                                                    melko::COMPONENT_ROLE role,
                                                                    const VersionRange& range) const
{
    std::vector<SmartPtr<melko::Package>> packages;
    Resolution resolution;
    for (xml::Node node = findPackageNode(nullptr, beginPackage(), "*", os, flavour, role, range); node.isValid();
         node = findPackageNode(nullptr, node.next(), "*", os, flavour, role, range)) {
        if (SmartPtr<melko::Package> package = resolve(nullptr, node, resolution))
            packages.push_back(package);
    }
    return packages;
}

SmartPtr<melko::Package> ParseUpdateInfo::resolvePackage(hx::ErrorID* error, const xml::Node& package) const
{
    Resolution resolution;
    return resolve(error, package, resolution);
}

SmartPtr<melko::Package> ParseUpdateInfo::resolve(hx::ErrorID* error, const xml::Node& node,
                                                  Resolution& resolution) const
{
    if (!node.isValid())
        return SmartPtr<melko::Package>();
    if (++resolution.resolved > melko::Package::cMaxResolvedPackages ||
        resolution.path.size() >= melko::Package::cMaxDepth) {
        hx::FullLog(hx::LogError) << "the package dependencies nest deeper than " << melko::Package::cMaxDepth
                                  << " or need more than " << melko::Package::cMaxResolvedPackages
                                  << " packages; the rest is left out" << std::endl;
        hx::merge(error, hx::sl_DataContentError);
        return SmartPtr<melko::Package>();
    }
    const std::string version = attribute(node, "version");
    const melko::VersionInfo lower = melko::VersionInfo::createMinVersion(version);
    const melko::VersionInfo upper = melko::VersionInfo::createMaxVersion(version);
    SmartPtr<melko::Package> package(new melko::Package);
    package->mProduct.merge(attribute(node, "name"), attribute(node, "os"), attribute(node, "flavor"));
    const Macros macros = packageMacros(node);
    resolution.path.push_back(node.raw());
    for (xml::Node child = node.child(); child.isValid(); child = child.next()) {
        if (isElement(child, "item")) {
            const SmartPtr<melko::Item> item = createItem(error, child, macros);
            package->mItems.push_back(item);
            if (!package->mFirstItem) {
                item->takeVersionBounds(lower, upper);
                package->mFirstItem = item;
                package->mStartParams = attribute(node, "startParams");
            }
        } else if (isElement(child, "depend_on_package")) {
            addDependency(error, *package, node, child, resolution);
        }
    }
    resolution.path.pop_back();
    return package;
}

// The dependency is looked up by its name as a pattern, its OS (else this system's) and its
// flavour (else the parent's), of any role and version.
void ParseUpdateInfo::addDependency(hx::ErrorID* error, melko::Package& package, const xml::Node& parent,
                                    const xml::Node& dependency, Resolution& resolution) const
{
    melko::ProductInfo wanted;
    wanted.merge(std::string(), hx::toString(melko::currentOS()), attribute(parent, "flavor"));
    wanted.merge(std::string(), attribute(dependency, "os"), attribute(dependency, "flavor"));
    wanted.setApplicationName(attribute(dependency, "name"));
    if (const SmartPtr<melko::Package> found = findPackage(error, wanted, resolution))
        package.mDependencies.push_back(found);
}

} // namespace service
