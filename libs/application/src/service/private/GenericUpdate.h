#pragma once
// The generic updater's work on one item of a package: resolving the item's locations into
// names and folders (macros of the product only, never environment text), finding the item
// and its archive by version in the repository folders and the program folder (never the
// working folder), fetching a missing archive into the folder of its own version and placing
// the item into its install folder by unpacking or copying.
//
// Items are fetched and installed only below the repository root ("$(localrepository)"),
// and folders are removed only below it (after following links); archives are
// unpacked by the zip layer, which refuses entries that leave the target folder, links and
// set-id bits. A placement that fails after a good download is reported with its code.
// Runs on the thread of the download layer.

#include "service/private/UpdateBase.h"

#include "startup/Item.h"
#include "startup/VersionInfo.h"

#include <deque>
#include <string>

namespace service {

class GenericUpdate : public UpdateBase {
public:
    using Macros = melko::Item::Macros;
    using Folders = std::deque<std::string>;

    // One item resolved for one operation. Folder texts end with "/" when not empty.
    struct ItemPaths : public hx::smart_ptr::Obj {
        std::string localName;    // file name of the installed item (remoteName when empty)
        std::string remoteName;   // file name of the archive
        std::string localFolder;  // keeps the archive and receives downloads; may hold "$(version)"
        std::string installFolder;
        std::string remoteFolder; // base address of the archive download
        Folders searchFolders;    // highest priority first
        Folders foundItems;
        Folders foundArchives;
        melko::VersionInfo minVersion;
        melko::VersionInfo maxVersion;
        Macros macros; // "$(version)" is written by the searches
    };
    using ItemPathsPtr = SmartPtr<ItemPaths>;

    // The repository root becomes the macro "$(localrepository)" of every item.
    explicit GenericUpdate(const std::string& repositoryRoot);

    const std::string& entryPath() const { return mEntryPath; }

    // Item paths and local search.
    static ItemPathsPtr createItemPathsFromItem(const melko::Item& item, const melko::Item& installItem,
                                                const Macros* extra);
    ItemPathsPtr createItemPaths(const melko::Item& item) const;
    static void addLocalSearchPaths(Folders* list);
    static void addRepositoryPaths(Folders* list, const std::string& folder, const melko::VersionInfo& lowest,
                                   const melko::VersionInfo& highest);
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
    static hx::ErrorID unpackOrCopy(const std::string& folder, const std::string& file, bool overwrite);
    virtual bool isValidDownload(const melko::VersionInfo& version, const std::string& path) const;

private:
    void onArchiveDownloaded(const std::string& path, const ItemPathsPtr& paths, const UpdateCallback& done);
    void onDownloadMissingArchiveDone(hx::ErrorID e, const ItemPathsPtr& paths, const SmartPtr<melko::Item>& item,
                                      const UpdateCallback& done);
    hx::ErrorID supplyMissingItem(ItemPaths& paths) const;
    // Whether the path, with "." and ".." resolved (and links followed when canonical), lies
    // below the repository root.
    bool liesBelowRoot(const std::string& path, bool canonical) const;
    // Removes the folder with all it holds when it lies below the repository root.
    void removeBelowRoot(const std::string& folder) const;

    Macros mDefaultMacros;
    std::string mEntryPath;
};

} // namespace service
