#pragma once
// The reader of an update description ("updateinfo"): the package that fits a product or an
// OS, flavour, role and version range, resolved into a melko::Package with its items and the
// packages it depends on. Every lookup walks the document afresh and returns new records.
// Dependencies that come back to a package being resolved, chains deeper than
// melko::Package::cMaxDepth and more than cMaxResolvedPackages packages in one lookup are
// left out with sl_DataContentError, so a description cannot make a lookup run for ever.

#include "service/private/DescriptionDocument.h"
#include "startup/Package.h"
#include "startup/ProductInfo.h"

#include <vector>

namespace service {

class ParseUpdateInfo : public DescriptionDocument {
public:
    static constexpr const char* cRoot = "updateinfo";

    explicit ParseUpdateInfo(const std::string& text = std::string());

    // The first package whose name fits the product's name as a pattern, of its OS and
    // flavour, any role and version, resolved; errors of the resolution are merged into *error.
    SmartPtr<melko::Package> findPackage(hx::ErrorID* error, const melko::ProductInfo& product) const;
    // The first of findPackages; hx_UpdateInfoNotFound when there is none.
    SmartPtr<melko::Package> findPackage(hx::ErrorID* error, melko::_OS os, melko::FLAVOUR flavour,
                                         melko::COMPONENT_ROLE role, const VersionRange& range) const;
    // Every fitting package of any name in document order, resolved; errors are not reported.
    std::vector<SmartPtr<melko::Package>> findPackages(melko::_OS os, melko::FLAVOUR flavour,
                                                       melko::COMPONENT_ROLE role, const VersionRange& range) const;
    // The package of a "package" node; empty for the null node.
    SmartPtr<melko::Package> resolvePackage(hx::ErrorID* error, const xml::Node& package) const;

private:
    // The packages being resolved, outermost first, and how many one lookup has resolved.
    struct Resolution {
        std::vector<const void*> path;
        size_t resolved = 0;
    };

    SmartPtr<melko::Package> findPackage(hx::ErrorID* error, const melko::ProductInfo& product,
                                         Resolution& resolution) const;
    SmartPtr<melko::Package> resolve(hx::ErrorID* error, const xml::Node& package, Resolution& resolution) const;
    void addDependency(hx::ErrorID* error, melko::Package& package, const xml::Node& parent,
                       const xml::Node& dependency, Resolution& resolution) const;
};

} // namespace service
