#pragma once
// The generic updater turned to external tools: a tool's local path and download address make
// a package of one item, which is fetched and put in place like any first item, with two
// rules relaxed: a found tool file counts whatever its version, and a downloaded ZIP archive
// is used even without a version in its comment. Tools live below the tool root, which takes
// the place of the product repository, so nothing is fetched, filed or unpacked outside it.
// Requests may overlap: each answers with its own code and its own entries, whatever the others
// found meanwhile; the updater's shared entries are left to the role-based operations.

#include "service/private/GenericUpdate.h"

#include "startup/ToolPackage.h"

namespace service {

class ExternalToolUpdater : public GenericUpdate {
public:
    using ToolCallback = boost::function<void(const SmartPtr<melko::ToolPackage>&)>;
    // A path-based request's code and the entry of the tool file it found or installed (none
    // on failure).
    using ToolEntriesCallback = boost::function<void(hx::ErrorID, const Entries&)>;

    explicit ExternalToolUpdater(const std::string& toolRoot);

    // The tool of that name for this OS and a debug or any flavour, from the tool
    // configuration at the address, its item's "$(version)" set to its lowest version and its
    // local and remote names expanded; failed with the fetch's code, hx_UpdateInfoNotFound
    // when the document names no such tool (a malformed document names none), or
    // hx_WrongParameter when the tool has no item.
    void findToolInfo(const std::string& name, const std::string& address, const ToolCallback& found,
                      const UpdateCallback& failed);

    // Tools are served by path only; these answer melko_NotImplemented.
    void findApps(melko::COMPONENT_ROLE role, const VersionRange& range, const std::string& address,
                  const UpdateCallback& done) override;
    void updateApps(melko::COMPONENT_ROLE role, const VersionRange& range, const std::string& address,
                    const UpdateCallback& done, const ProgressCallback& progress) override;
    // 0 with one entry for the tool file when it is present at path, else hx_DoesNotExists;
    // sl_ValueMissing for an empty path.
    void findApps(const std::string& path, const std::string& address, const ToolEntriesCallback& done);
    // Installs the tool file at path from the address where it is missing; 0 with its entry
    // once it is there.
    void updateApps(const std::string& path, const std::string& address, const ToolEntriesCallback& done,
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

private:
    static void onToolConfig(const std::string& document, const std::string& name, const ToolCallback& found,
                             const UpdateCallback& failed);
};

} // namespace service
