#include "service/private/GenericUpdate.h"

#include "service/private/InstalledEntry.h"

#include "deflate/Zip.h"
#include "io/Path.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/SyncFolder.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "startup/ProductInfo.h"
#include "startup/RepositoryGuard.h"
#include "tools/StringTools.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace service {

namespace {

constexpr const char* kLogSite = "update/private/GenericUpdate";
// The private folder of an unpack in progress starts with a dot: no search takes it for a
// version folder ("2.1.0.0.x" reads as 2.1.0.0).
constexpr const char* kUnpackingPrefix = ".unpacking-";

bool exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

// The zip reader's open of a pipe at an archive's name would wait for a writer for good.
bool isRegularFile(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// The names in the folder as the file system stores them, hidden ones included, in byte order;
// none when the folder cannot be read. A name need not be text in any encoding: an archive
// made on another system carries its names in that system's encoding, and a listing that
// decodes them passes over those it cannot read.
std::optional<std::vector<std::string>> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code failed;
    for (std::filesystem::directory_iterator entry(folder, failed), end; !failed && entry != end;
         entry.increment(failed))
        names.push_back(entry->path().filename().native());
    if (failed)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

// Where the walk over the repository's folders begins: the shared root or the user's data folder
// it lies in, so that the maker's and the product's folders count too; a repository anywhere
// else (an overruled one) from its own root.
std::string baseOf(const std::string& root)
{
    const std::string base = melko::ProductInfo::getRootBase(root);
    return root.compare(0, base.size(), base) == 0 ? base : root;
}

// In a folder of another user's, or one others may write to, what is written could be swapped or
// led elsewhere (see RepositoryGuard): nothing is made below one, and the folders made are
// checked again, as another process may have made one of them meanwhile.
hx::ErrorID makeOwnFolder(const std::string& root, const std::string& folder)
{
    const std::string base = baseOf(root);
    if (!melko::RepositoryGuard::liesBelowOwnedFolders(base, folder))
        return hx::hx_AccessDenied;
    const hx::ErrorID made = hx::io::createSharedFolders(folder);
    if (made != hx::NoError)
        return made;
    return melko::RepositoryGuard::liesBelowOwnedFolders(base, folder) ? hx::NoError : hx::hx_AccessDenied;
}

// The folder beside the folder (a text ending with "/") that its private unpacking folders lie
// in, and the beginning of their names.
std::pair<std::string, std::string> unpackingPlaceOf(const std::string& folder)
{
    const auto [parent, name] = hx::io::splitPath(folder.substr(0, folder.size() - 1));
    return {parent, kUnpackingPrefix + name + "-"};
}

// An install holds the "in-use" file of its unpacking folder locked while it uses the folder
// (a file, as NFS grants an exclusive lock only through a descriptor open for writing), so
// that another updater, of this process or another, tells the folder from one an install
// that ended with a crash left, which nobody holds.
constexpr const char* kInUseName = "in-use";

bool isInUse(const std::string& unpacking)
{
    const std::string inUse = unpacking + "/" + kInUseName;
    const int fd = ::open(inUse.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The private unpacking folders of the folder that an install which ended with a crash left
// beside it: one stays from the unpack until every entry has taken its name in the folder.
std::vector<std::string> unpackingFoldersLeftBy(const std::string& folder)
{
    const auto [parent, prefix] = unpackingPlaceOf(folder);
    std::vector<std::string> left;
    for (const std::string& name : namesIn(parent).value_or(std::vector<std::string>()))
        if (name.compare(0, prefix.size(), prefix) == 0 && !isInUse(parent + name))
            left.push_back(parent + name);
    return left;
}

// A private folder beside the folder (a text ending with "/"), made after removing those an
// unpack that ended with a crash left there, held while it lives and removed with it; its
// path() is empty when none can be made. The archive is unpacked into its "tree/", and what
// the entries replace is set aside in its "replaced/".
class UnpackingFolder {
public:
    explicit UnpackingFolder(const std::string& folder)
    {
        std::error_code ignored;
        for (const std::string& stale : unpackingFoldersLeftBy(folder))
            std::filesystem::remove_all(stale, ignored);
        const auto [parent, prefix] = unpackingPlaceOf(folder);
        std::string pattern = parent + prefix + "XXXXXX";
        if (!hx::io::OwnFolders::makeTemporary(pattern))
            return;
        mPath = pattern + "/";
        // A tidy between the making and the lock removes the folder, and this install fails.
        const std::string inUse = mPath + kInUseName;
        mLock = ::open(inUse.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mLock < 0 || !hx::io::OwnFolders::makePrivate(mPath + "tree") ||
            !hx::io::OwnFolders::makePrivate(mPath + "replaced")) {
            clear();
            return;
        }
        // Where the file system grants no lock (an NFS mount without its lock service) the
        // install goes on unheld, and the folder counts as left, as every such folder did once.
        ::flock(mLock, LOCK_EX);
    }
    ~UnpackingFolder() { clear(); }
    UnpackingFolder(const UnpackingFolder&) = delete;
    UnpackingFolder& operator=(const UnpackingFolder&) = delete;

    const std::string& path() const { return mPath; }

private:
    // Removed before its lock is given up, so no tidy finds it unheld.
    void clear()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
        if (mLock >= 0)
            ::close(mLock);
        mPath.clear();
        mLock = -1;
    }

    std::string mPath;
    int mLock = -1;
};

// A link is no folder: it is replaced, never followed out of the install folder.
bool isFolder(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored));
}

bool isFile(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored));
}

bool standsThere(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

bool syncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Moves an unpacked tree into a folder, merging it with what stands there: a folder that is
// there is entered, one that is not is moved in whole, and a file replaces the file or link of
// its name but never a folder, which may hold what the person keeps there, nor does a folder
// replace a file: the move then fails. What it replaces is set aside, never removed, so that undo() brings the folder back
// as it was.
class TreeMove {
public:
    explicit TreeMove(std::string aside) : mAside(std::move(aside)) {}

    bool move(const std::string& from, const std::string& to)
    {
        const std::optional<std::vector<std::string>> names = namesIn(from);
        if (!names)
            return false;
        for (const std::string& name : *names) {
            const std::string source = from + name;
            const std::string target = to + name;
            const bool merge = isFolder(source) && isFolder(target);
            if (merge ? !move(source + "/", target + "/") : !replace(source, target))
                return false;
        }
        return true;
    }

    // Undoes the steps in reverse: what was moved in goes, what it replaced comes back.
    void undo()
    {
        std::error_code ignored;
        for (auto step = mSteps.rbegin(); step != mSteps.rend(); ++step) {
            std::filesystem::remove_all(step->target, ignored);
            if (!step->aside.empty())
                std::filesystem::rename(step->aside, step->target, ignored);
        }
        mSteps.clear();
    }

    // A failed sync leaves the names in place: they hold the synced files, only their own
    // lasting is not sure.
    void syncTargetFolders() const
    {
        std::set<std::string> folders;
        for (const Step& step : mSteps)
            folders.insert(hx::io::splitPath(step.target).first);
        for (const std::string& folder : folders)
            hx::io::syncFolder(folder);
    }

private:
    struct Step {
        std::string target;
        std::string aside; // empty when nothing stood there
    };

    // Only what is not merged comes here: a folder standing there faces a file of the archive,
    // or a file a folder of it, which is refused rather than let it take the other's place.
    bool replace(const std::string& source, const std::string& target)
    {
        if (isFolder(target) || (isFolder(source) && isFile(target)))
            return false;
        Step step{target, {}};
        std::error_code failed;
        if (standsThere(target)) {
            step.aside = mAside + std::to_string(mSteps.size());
            std::filesystem::rename(target, step.aside, failed);
            if (failed)
                return false;
        }
        mSteps.push_back(step);
        std::filesystem::rename(source, target, failed);
        return !failed;
    }

    std::string mAside;
    std::vector<Step> mSteps;
};

// Syncs every file and folder of the tree, each folder after what it holds; false when one
// cannot be opened or synced.
bool syncTree(const std::string& folder)
{
    const std::optional<std::vector<std::string>> names = namesIn(folder);
    if (!names)
        return false;
    for (const std::string& name : *names) {
        const std::string path = folder + name;
        if (isFolder(path) ? !syncTree(path + "/") : isFile(path) && !syncFile(path))
            return false;
    }
    return hx::io::syncFolder(folder);
}

// The unpacked files are synced before they take their names, and the folders that got the
// names after, so that a power loss leaves either what stood there or the whole new files: a
// file renamed into place before its data is on the disk is left empty or zero-filled.
// When an entry cannot be moved the folder is put back as it was, so that no part of the
// archive stays and nothing it replaced is lost.
hx::ErrorID syncAndMoveEntries(const std::string& unpacking, const std::string& folder)
{
    if (!syncTree(unpacking + "tree/"))
        return hx::hx_CouldNotWriteFile;
    TreeMove move(unpacking + "replaced/");
    if (move.move(unpacking + "tree/", folder)) {
        move.syncTargetFolders();
        return hx::NoError;
    }
    move.undo();
    return hx::hx_CouldNotWriteFile;
}

} // namespace

void GenericUpdate::downloadMissingArchive(const ItemPathsPtr& paths, const SmartPtr<melko::Item>& item,
                                           const UpdateCallback& done, const ProgressCallback& progress)
{
    const UpdateCallback finish = [this, paths, item, done](hx::ErrorID e) {
        onDownloadMissingArchiveDone(e, paths, item, done);
    };
    if (!paths->foundItems.empty() || !paths->foundArchives.empty()) {
        finish(hx::NoError);
        return;
    }
    // The download's name is the one the presence check looks for, and what a refusal removes:
    // an address without one is refused before anything is fetched.
    if (paths->localFolder.empty() || paths->remoteFolder.empty() || paths->remoteName.empty() ||
        !foldersLieBelowRoot(*paths)) {
        finish(hx::hx_WrongParameter);
        return;
    }
    // Only the folder is expanded: a "$(" that decoding made in the name is the download's too.
    const std::string candidate = std::replace(paths->localFolder, paths->macros) + paths->remoteName;
    if (isRegularFile(candidate)) {
        onArchiveDownloaded(candidate, paths, finish);
        return;
    }
    const hx::ErrorID made = makeOwnFolder(repositoryRoot(), paths->localFolder);
    if (made != hx::NoError) {
        finish(made);
        return;
    }
    // Into the local folder as written: with "$(version)" still in its name until the archive
    // tells its version.
    downloadArchive(
        paths->localFolder, paths->remoteAddress,
        [this, paths, finish](const std::string& path) {
            paths->fetched = path;
            onArchiveDownloaded(path, paths, finish);
        },
        finish, progress);
}

void GenericUpdate::onArchiveDownloaded(const std::string& path, const ItemPathsPtr& paths, const UpdateCallback& done)
{
    const melko::VersionInfo version = tryReadVersion(path);
    paths->macros[melko::Item::cVersionMacro] = version.asString();
    if (!isValidDownload(version, path)) {
        done(hx::sl_UnknownVersion);
        return;
    }
    const std::string root = repositoryRoot();
    const std::string versionFolder = expandBelow(root, paths->localFolder, paths->macros);
    if (versionFolder.empty()) {
        done(hx::hx_WrongParameter);
        return;
    }
    if (versionFolder == paths->localFolder) {
        onArchiveFiled(path, paths, done);
        return;
    }
    // A large archive's copy takes seconds, as its unpack does: off this thread too.
    const std::string downloads = paths->localFolder;
    runOffThread(
        paths->remoteAddress,
        [root, versionFolder, path, downloads] {
            const hx::ErrorID made = makeOwnFolder(root, versionFolder);
            const hx::ErrorID copied = made != hx::NoError ? made : copyToDir(versionFolder, path, true);
            if (copied == hx::NoError)
                removeBelow(root, downloads);
            return copied;
        },
        [this, versionFolder, paths, done](hx::ErrorID copied) {
            if (copied != hx::NoError) {
                done(copied);
                return;
            }
            paths->localFolder = versionFolder;
            // The filed copy is what this request fetched now: kept after a failed install, it
            // would be found and unpacked again by every later update, never fetched anew.
            if (!paths->fetched.empty())
                paths->fetched = versionFolder + paths->remoteName;
            onArchiveFiled(versionFolder + paths->remoteName, paths, done);
        });
}

void GenericUpdate::onArchiveFiled(const std::string& archive, const ItemPathsPtr& paths, const UpdateCallback& done)
{
    paths->foundArchives.push_back(hx::io::splitPath(archive).first);
    paths->macros[melko::Item::cVersionMacro] = tryReadVersion(archive).asString();
    // Whether the item is in place is judged once it is placed; the entry path of another
    // request that runs meanwhile says nothing about this one.
    done(hx::NoError);
}

void GenericUpdate::onDownloadMissingArchiveDone(hx::ErrorID e, const ItemPathsPtr& paths,
                                                 const SmartPtr<melko::Item>& item, const UpdateCallback& done)
{
    // A refused or failed fetch leaves nothing found to place, and answers at once.
    if (e != hx::NoError) {
        onItemPlaced(e, paths, item, done);
        return;
    }
    // Unpacking a large package takes seconds: off this thread, whose windows must keep answering.
    const Placement placement = placementOf(*paths);
    runOffThread(
        paths->remoteAddress, [placement] { return supplyMissingItem(placement); },
        [this, paths, item, done](hx::ErrorID placed) { onItemPlaced(placed, paths, item, done); });
}

void GenericUpdate::onItemPlaced(hx::ErrorID e, const ItemPathsPtr& paths, const SmartPtr<melko::Item>& item,
                                 const UpdateCallback& done)
{
    Macros table = item->macros();
    for (const auto& [key, value] : paths->macros)
        table[key] = value;
    mEntryPath = hx::io::unifyPath(std::replace(item->local(), table));
    if (e == hx::NoError && !exists(mEntryPath))
        e = hx::hx_DoesNotExists;
    // Found or placed, the entry is what the callers start: never a file a link leads out to.
    if (e == hx::NoError && !liesBelowRoot(mEntryPath, true))
        e = hx::hx_WrongParameter;
    if (e == hx::NoError && !liesInOwnFolders(mEntryPath))
        e = hx::hx_AccessDenied;
    // A download this request fetched and could not install is not kept: a tool's lands at the
    // tool's own path or as its archive, a product's archive in its version folder, where the
    // next request would take it up unfetched.
    std::error_code ignored;
    if (e != hx::NoError && !paths->fetched.empty())
        std::filesystem::remove(paths->fetched, ignored);
    done(e);
}

GenericUpdate::Placement GenericUpdate::placementOf(const ItemPaths& paths) const
{
    return Placement{repositoryRoot(),
                     paths.localName,
                     paths.remoteName,
                     paths.localFolder,
                     paths.installFolder,
                     paths.foundArchives.empty() ? std::string() : paths.foundArchives.front(),
                     paths.foundItems.empty() ? std::string() : paths.foundItems.front(),
                     paths.macros};
}

hx::ErrorID GenericUpdate::supplyMissingItem(const Placement& paths)
{
    const bool archive = !paths.archiveFolder.empty();
    const bool item = !paths.itemFolder.empty();
    hx::ErrorID result = hx::NoError;
    const auto keep = [&result](hx::ErrorID e) {
        if (result == hx::NoError)
            result = e;
    };
    if (!exists(paths.localFolder + paths.localName) && !exists(paths.localFolder + paths.remoteName)) {
        const std::string target = expandBelow(paths.root, paths.localFolder, paths.macros);
        if (target.empty())
            keep(hx::hx_WrongParameter);
        else if ((archive || item) && makeOwnFolder(paths.root, target) != hx::NoError)
            keep(hx::hx_AccessDenied);
        else if (archive)
            keep(copyToDir(target, paths.archiveFolder + paths.remoteName, true));
        else if (item)
            keep(copyToDir(target, paths.itemFolder + paths.localName, true));
    }
    const std::string target = expandBelow(paths.root, paths.installFolder, paths.macros);
    const std::string installAgainFrom = archiveToInstallAgainFrom(paths, target);
    if (installAgainFrom.empty() && exists(paths.installFolder + paths.localName))
        return result;
    if (target.empty())
        keep(hx::hx_WrongParameter);
    else if ((archive || item) && makeOwnFolder(paths.root, target) != hx::NoError)
        keep(hx::hx_AccessDenied);
    else if (!installAgainFrom.empty())
        keep(unpackOrCopy(target, installAgainFrom, true, paths.localName));
    else if (archive)
        keep(unpackOrCopy(target, paths.archiveFolder + paths.remoteName, true, paths.localName));
    else if (item)
        keep(copyToDir(target, paths.itemFolder + paths.localName, true));
    return result;
}

// Where the update files an archive, its folder holds the item unpacked beside it: an item that
// does not hold what the archive holds for it was cut by a power loss after an install that did
// not sync it, and would fail on every start. An install killed while its entries took their
// names left the item whole but others missing, and its unpacking folder beside the folder.
// The names come from the update's description: the lines name them escaped.
std::string GenericUpdate::archiveToInstallAgainFrom(const Placement& paths, const std::string& target)
{
    const std::string folder = paths.archiveFolder.empty() ? paths.itemFolder : paths.archiveFolder;
    if (folder.empty() || target.empty())
        return std::string();
    const std::string archive = folder + paths.remoteName;
    const std::string entry = target + paths.localName;
    if (!isZipArchive(archive) || !isRegularFile(archive) || !exists(entry))
        return std::string();
    if (!unpackingFoldersLeftBy(target).empty()) {
        hx::FullLog(hx::LogError).site(kLogSite, __LINE__)
            << "The install into " << hx::printableText(target) << " ended half way: " << hx::printableText(archive)
            << " is installed again";
        return archive;
    }
    if (holdsWhatTheArchiveHolds(entry, archive, paths.localName))
        return std::string();
    hx::FullLog(hx::LogError).site(kLogSite, __LINE__)
        << "The installed " << hx::printableText(entry) << " is not what " << hx::printableText(archive)
        << " holds for it: it is installed again";
    return archive;
}

hx::ErrorID GenericUpdate::copyToDir(const std::string& folder, const std::string& file, bool overwrite)
{
    const std::string targetFolder = hx::io::unifyPath(folder + "/");
    hx::io::CreatePath(targetFolder, false);
    const std::string target = targetFolder + hx::io::splitPath(file).second;
    return hx::io::Path::copyFile(target.c_str(), file.c_str(), nullptr, nullptr,
                                  overwrite ? 0u : static_cast<uint32_t>(hx::io::CMF_NO_OVERWRITE));
}

hx::ErrorID GenericUpdate::unpackOrCopy(const std::string& folder, const std::string& file, bool overwrite,
                                        const std::string& entry)
{
    if (!isZipArchive(file))
        return copyToDir(folder, file, overwrite);
    // A file named like an archive that is none is refused, not installed as it is.
    void* archive = unzOpen(file.c_str());
    if (archive == nullptr)
        return hx::hx_WrongFormat;
    // Unpacked beside the folder and moved in only once every entry is written: a half
    // unpacked item (a full disk) would count as installed at the next search.
    const std::string target = hx::io::unifyPath(folder + "/");
    hx::io::CreatePath(target, false);
    const UnpackingFolder unpacking(target);
    const int code = unpacking.path().empty() ? int(hx::hx_CouldNotWriteFile)
                                              : hx::deflate::unzip(unpacking.path() + "tree/", archive, true, true);
    unzClose(archive);
    if (code != 0)
        return code > 0 ? static_cast<hx::ErrorID>(code) : hx::hx_WrongFormat;
    // Refused before its entries take their names: they would stay in the folder beside an
    // item that is not there.
    if (!entry.empty() && !exists(unpacking.path() + "tree/" + entry) && !exists(target + entry))
        return hx::hx_DoesNotExists;
    return syncAndMoveEntries(unpacking.path(), target);
}

bool GenericUpdate::isValidDownload(const melko::VersionInfo& version, const std::string& path) const
{
    return version.isValid();
}

bool GenericUpdate::liesBelow(const std::string& root, const std::string& path)
{
    const QString rootPath = QDir::cleanPath(QDir(QString::fromStdString(root)).absolutePath());
    const QString targetPath = QDir::cleanPath(QDir(QString::fromStdString(path)).absolutePath());
    return !root.empty() && targetPath.startsWith(rootPath == "/" ? rootPath : rootPath + "/");
}

std::string GenericUpdate::expandBelow(const std::string& root, const std::string& folder, const Macros& macros)
{
    const std::string expanded = hx::io::unifyPath(std::replace(folder, macros) + "/");
    return liesBelow(root, expanded) ? expanded : std::string();
}

std::string GenericUpdate::repositoryRoot() const
{
    return effectiveMacros()[melko::Item::cLocalrepositoryMacro];
}

bool GenericUpdate::liesBelowRoot(const std::string& path, bool canonical) const
{
    return canonical ? liesCanonicallyBelow(repositoryRoot(), path) : liesBelow(repositoryRoot(), path);
}

// Checked where the links lead, as an entry may be reached through a link inside the repository.
bool GenericUpdate::liesInOwnFolders(const std::string& path) const
{
    const std::string root = repositoryRoot();
    const QString base = QDir(QString::fromStdString(baseOf(root))).canonicalPath();
    const QString entry = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return !base.isEmpty() && !entry.isEmpty() &&
           melko::RepositoryGuard::liesBelow(base.toStdString(), entry.toStdString());
}

bool GenericUpdate::liesCanonicallyBelow(const std::string& root, const std::string& path)
{
    const QString rootPath = QDir(QString::fromStdString(root)).canonicalPath();
    const QString targetPath = QDir(QString::fromStdString(path)).canonicalPath();
    return !rootPath.isEmpty() && targetPath.startsWith(rootPath + "/");
}

bool GenericUpdate::foldersLieBelowRoot(const ItemPaths& paths) const
{
    return liesBelowRoot(paths.localFolder, false) && liesBelowRoot(paths.installFolder, false);
}

void GenericUpdate::removeBelow(const std::string& root, const std::string& folder)
{
    if (!liesCanonicallyBelow(root, folder)) {
        hx::FullLog(hx::LogError).site(kLogSite, __LINE__)
            << "not removing a download folder outside the repository: " << hx::printableText(folder);
        return;
    }
    int count = 0;
    hx::io::Remove(QDir(QString::fromStdString(folder)).canonicalPath().toStdString(), false, &count);
}

} // namespace service
