#pragma once
// The generic updater turned to external tools: a tool's local path and download address make
// a package of one item, which is fetched and put in place like any first item, with two
// rules relaxed: a found tool file counts whatever its version, and a downloaded ZIP archive
// is used even without a version in its comment. Tools live below the tool root, which takes
// the place of the product repository, so nothing is fetched, filed or unpacked outside it.
// Requests may overlap: each reports only its own code.

#include "service/private/GenericUpdate.h"

namespace service {

class ExternalToolUpdater : public GenericUpdate {
public:
    explicit ExternalToolUpdater(const std::string& toolRoot);

    // Tools are served by path only; these answer melko_NotImplemented.
    void findApps(melko::COMPONENT_ROLE role, const VersionRange& range, const std::string& address,
                  const UpdateCallback& done) override;
    void updateApps(melko::COMPONENT_ROLE role, const VersionRange& range, const std::string& address,
                    const UpdateCallback& done, const ProgressCallback& progress) override;
    // Installs the tool file at path from the address where it is missing; 0 once it is there.
    void updateApps(const std::string& path, const std::string& address, const UpdateCallback& done,
                    const ProgressCallback& progress);

    bool isValidDownload(const melko::VersionInfo& version, const std::string& path) const override;
    // The folders holding a file of the item's name, without version filter.
    void findMissingItem(ItemPaths& paths) override;

    // The tool path with "." and ".." resolved and the links of its existing folder followed.
    static std::string canonicalPath(const std::string& path);
    // One item: the canonical path and the address, both bounds 1.0.0.0; sl_ValueMissing in
    // code when either is empty.
    static SmartPtr<melko::Package> createPackage(const std::string& path, const std::string& address,
                                                  hx::ErrorID& code);
};

} // namespace service
