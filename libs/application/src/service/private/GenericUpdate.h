#pragma once
// The generic updater behind the update service: it reads the update description at an
// address and answers which packages of a role and version range are installed here
// (findApps), brings the first fitting package up to date (updateApps), or finds the package
// of a product (findPackage). Only a package's first item is located, fetched and installed.
// Its work on that item: resolving the item's locations into
// names and folders (macros of the product only, never environment text), finding the item
// and its archive by version in the repository folders and the program folder (never the
// working folder), fetching a missing archive into the folder of its own version and placing
// the item into its install folder by unpacking or copying.
//
// Items are searched, fetched and installed only below the repository root
// ("$(localrepository)"), an item whose folders lie outside it is refused (hx_WrongParameter)
// before any search, and so is an entry that, links followed, lies outside it; folders are
// removed only below it (after following links); archives are unpacked by the zip layer
// (which refuses entries that leave the target folder, links and set-id bits) into a private
// folder beside the install folder, whose entries are moved in only once all are written, so
// that a failed unpack leaves no item for the next search; they are merged with the files the
// install folder holds by the names' bytes (whatever their encoding), replacing only those of
// their own names and never a folder by a file (the install then fails with
// hx_CouldNotWriteFile), and a move that fails puts back what it replaced.
// A placement that fails after a good download is reported with its code. A file
// whose version cannot be read never counts as found, whatever the bounds: its version folder
// and its entry's version would be unknown, so the item is fetched again instead.
// One request at a time (the update service queues them); runs on the thread of the download
// layer, save the filing of a fetched archive under its version and the placing of an item (its
// copies and its unpack), each one job on the thread pool that continues here with its code.
// Every findApps and updateApps reports exactly once and counts one start and one finish.

#include "service/private/UpdateBase.h"

#include "startup/Item.h"
#include "startup/Package.h"
#include "startup/ProductInfo.h"
#include "startup/VersionInfo.h"

#include <deque>
#include <string>
#include <vector>

namespace service {

class GenericUpdate : public UpdateBase {
public:
    using Macros = melko::Item::Macros;
    using Folders = std::deque<std::string>;

    // One item resolved for one operation. Folder texts end with "/" when not empty.
    struct ItemPaths : public hx::smart_ptr::Obj {
        std::string localName;    // file name of the installed item (remoteName when empty)
        // File name of the archive, as its download stores it: the address's downloadName(),
        // empty when the address names no single file.
        std::string remoteName;
        std::string localFolder;  // keeps the archive and receives downloads; may hold "$(version)"
        std::string installFolder;
        std::string remoteFolder; // base address of the archive download
        std::string remoteAddress; // the archive's download address, as written
        Folders searchFolders;    // highest priority first
        Folders foundItems;
        Folders foundArchives;
        melko::VersionInfo minVersion;
        melko::VersionInfo maxVersion;
        Macros macros; // "$(version)" is written by the searches
        std::string fetched; // the file this request downloaded, empty when it downloaded none
    };
    using ItemPathsPtr = SmartPtr<ItemPaths>;
    // What placing an item needs, as plain values that a pool thread may hold.
    struct Placement {
        std::string root;
        std::string localName;
        std::string remoteName;
        std::string localFolder;
        std::string installFolder;
        std::string archiveFolder; // the first found archive's folder, empty when none
        std::string itemFolder;    // the first found item's folder, empty when none
        Macros macros;
    };
    using VersionRange = UpdateService::VersionRange;
    using Entries = std::vector<EntryPoint>;
    using UpdatePackageCallback = boost::function<void(const SmartPtr<melko::Package>&)>;

    // The repository root becomes the macro "$(localrepository)" of every item.
    explicit GenericUpdate(const std::string& repositoryRoot);

    // The installed packages of the role in the range, one entry each; 0 when at least one
    // was found or none fits, else the first failure.
    virtual void findApps(melko::COMPONENT_ROLE role, const VersionRange& range, const std::string& address,
                          const UpdateCallback& done);
    // Fetches and installs the first fitting package where it is missing; one entry on success.
    virtual void updateApps(melko::COMPONENT_ROLE role, const VersionRange& range, const std::string& address,
                            const UpdateCallback& done, const ProgressCallback& progress);
    // The package of the product from the description the product names; starts no operation.
    void findPackage(const melko::ProductInfo& product, const UpdatePackageCallback& found,
                     const UpdateCallback& failed);

    // Macros written over the defaults in every later step, "$(localrepository)" included.
    void overrule(const Macros& macros) { mOverridingMacros = macros; }
    const std::string& entryPath() const { return mEntryPath; }
    std::string entry() const { return mEntryPath; }
    const Entries& entries() const { return mEntries; }
    // The version of the file at the entry path.
    melko::VersionInfo version() const { return tryReadVersion(mEntryPath); }
    // One operation started; the results of the last one are dropped.
    void initState() override;

    // Locates the package's installed first item and sets the entry path; 0 when found.
    hx::ErrorID findExistingPackageContent(const SmartPtr<melko::Package>& package);
    // Finishes at once with a non-zero code, else updates the package.
    void updateOrFinishPackage(hx::ErrorID e, const SmartPtr<melko::Package>& package, const UpdateCallback& done,
                               const ProgressCallback& progress);

    // Item paths and local search.
    static ItemPathsPtr createItemPathsFromItem(const melko::Item& item, const melko::Item& installItem,
                                                const Macros* extra);
    ItemPathsPtr createItemPaths(const melko::Item& item) const;
    static void addLocalSearchPaths(Folders* list);
    static void addRepositoryPaths(Folders* list, const std::string& folder, const melko::VersionInfo& lowest,
                                   const melko::VersionInfo& highest);
    // The repository folders of the local folder, within the item's bounds.
    static void addRepositoryPaths(ItemPaths& paths);
    static void addSearchPaths(ItemPaths& paths);
    static void removeDuplicates(Folders& list);
    static void findMissingItem(Folders& found, const Folders& search, const std::string& name);
    virtual void findMissingItem(ItemPaths& paths);
    static void findArchiveForMissingItem(ItemPaths& paths);
    static melko::VersionInfo filterItemList(Folders& list, const std::string& name, const melko::VersionInfo& lowest,
                                             const melko::VersionInfo& highest);
    static melko::VersionInfo tryReadVersion(const std::string& path);
    static bool isZipArchive(const std::string& path);
    static bool isExecutable(const std::string& path);

    // Archive download and installation; every road ends in the callback, once.
    // The item's entry path is computed at the end; a placement that leaves it missing fails.
    void downloadMissingArchive(const ItemPathsPtr& paths, const SmartPtr<melko::Item>& item,
                                const UpdateCallback& done, const ProgressCallback& progress);
    static hx::ErrorID copyToDir(const std::string& folder, const std::string& file, bool overwrite);
    // An archive is unpacked into the folder only when it holds `entry` (unless that is empty
    // or already stands in the folder), else refused with hx_DoesNotExists, leaving the folder
    // as it was; any other file is copied there.
    static hx::ErrorID unpackOrCopy(const std::string& folder, const std::string& file, bool overwrite,
                                    const std::string& entry = std::string());
    virtual bool isValidDownload(const melko::VersionInfo& version, const std::string& path) const;
    // Whether the path, made absolute with "." and ".." resolved as written, lies below root.
    static bool liesBelow(const std::string& root, const std::string& path);
    // The folder with the macros expanded and normalised, ending with "/"; empty when it
    // does not lie below root (a macro value can climb out of it).
    static std::string expandBelow(const std::string& root, const std::string& folder, const Macros& macros);

private:
    Macros effectiveMacros() const;
    void onUpdateInfoForFindExistingApps(const std::string& text, melko::COMPONENT_ROLE role,
                                         const VersionRange& range, const UpdateCallback& done);
    void onUpdateInfoForUpdate(const std::string& text, melko::COMPONENT_ROLE role, const VersionRange& range,
                               const UpdateCallback& done, const ProgressCallback& progress);
    void updatePackage(const SmartPtr<melko::Package>& package, const UpdateCallback& done,
                       const ProgressCallback& progress);
    void onFinishUpdate(hx::ErrorID e, const SmartPtr<melko::Package>& package, const UpdateCallback& done);
    void onFailure(hx::ErrorID e, const UpdateCallback& done);
    void addEntry(const SmartPtr<melko::Package>& package);
    void onArchiveDownloaded(const std::string& path, const ItemPathsPtr& paths, const UpdateCallback& done);
    // The archive stands in its version folder: it is found there, and its version read.
    void onArchiveFiled(const std::string& archive, const ItemPathsPtr& paths, const UpdateCallback& done);
    void onDownloadMissingArchiveDone(hx::ErrorID e, const ItemPathsPtr& paths, const SmartPtr<melko::Item>& item,
                                      const UpdateCallback& done);
    // Sets the entry path and answers the fetch's or the placement's code.
    void onItemPlaced(hx::ErrorID e, const ItemPathsPtr& paths, const SmartPtr<melko::Item>& item,
                      const UpdateCallback& done);
    Placement placementOf(const ItemPaths& paths) const;
    // Copies the found archive or item into the local folder and unpacks or copies it into the
    // install folder, each where it is missing; 0, or the first failure.
    static hx::ErrorID supplyMissingItem(const Placement& paths);
    // The ZIP archive kept beside the item (in the found archive's folder, else the found item's)
    // when the item installed in the target folder does not hold what it holds for it; empty
    // when it does, or nothing tells.
    static std::string archiveToInstallAgainFrom(const Placement& paths, const std::string& target);
    std::string repositoryRoot() const;
    // Whether the path, with "." and ".." resolved (and links followed when canonical), lies
    // below the repository root.
    bool liesBelowRoot(const std::string& path, bool canonical) const;
    // Whether every folder from the shared root or the user's data folder down to the path, links
    // followed, is this user's or root's and lets no one else write to it unless it is sticky:
    // another user could have put his program there, or swap it.
    bool liesInOwnFolders(const std::string& path) const;
    // Whether the path, links followed, lies below root.
    static bool liesCanonicallyBelow(const std::string& root, const std::string& path);
    // Whether the item's local and install folders, as written, lie below the repository root;
    // an item outside it is refused before any search.
    bool foldersLieBelowRoot(const ItemPaths& paths) const;
    // Removes the folder with all it holds when it lies below root.
    static void removeBelow(const std::string& root, const std::string& folder);

    Macros mDefaultMacros;
    Macros mOverridingMacros;
    Entries mEntries;
    std::string mEntryPath;
};

} // namespace service
