/*
 * Takes a request from its address to its result. The update description is fetched, parsed and
 * matched against the running system, and the packages that fit are then either located on disk or
 * handed to the installing steps. Requests share mEntryPath and mEntries: the step that locates or
 * places an item sets the path, and addEntry then turns it into a result. The exits of findApps
 * and updateApps raise mFinished before they call back, while findPackage touches none of this
 * state.
 */
#include "service/private/GenericUpdate.h"

#include "FuncAndLine.h"
#include "io/Path.h"
#include "log/LogTiming.h"
#include "service/private/ParseUpdateInfo.h"

#include <QFileInfo>

namespace service {

GenericUpdate::Macros GenericUpdate::effectiveMacros() const
{
    Macros table = mDefaultMacros;
    // Written second, so an overriding value wins over a default of the same key. The defaults
    // stay untouched: overruling with an empty table brings them back. repositoryRoot() reads this
    // table too, so an overruled "$(localrepository)" also moves the root that the folder checks
    // measure against.
    for (const auto& [key, value] : mOverridingMacros)
        table[key] = value;
    return table;
}

void GenericUpdate::initState()
{
    UpdateBase::initState();
    mEntryPath.clear();
    mEntries.clear();
}

void GenericUpdate::findApps(melko::COMPONENT_ROLE role, const VersionRange& range, const std::string& address,
                             const UpdateCallback& done)
{
    initState();
    // The callbacks own copies of the arguments but hold the updater only as a plain pointer, so
    // it must outlive the request.
    getUpdateInfoDoc(
        address,
        [this, role, range, done](const std::string& text) { onUpdateInfoForFindExistingApps(text, role, range, done); },
        [this, done](hx::ErrorID e) { onFailure(e, done); });
}

void GenericUpdate::onUpdateInfoForFindExistingApps(const std::string& text, melko::COMPONENT_ROLE role,
                                                    const VersionRange& range, const UpdateCallback& done)
{
    const ParseUpdateInfo description(text);
    hx::ErrorID result = hx::NoError;
    for (const SmartPtr<melko::Package>& package :
         description.findPackages(melko::currentOS(), melko::currentFlavour(), role, range)) {
        const hx::ErrorID e = findExistingPackageContent(package);
        if (e == hx::NoError)
            addEntry(package);
        else
            hx::merge(&result, e);
    }
    ++mFinished;
    // One found package outweighs the failures of others: with three packages of which two fail,
    // the caller gets 0 and one entry.
    done(mEntries.empty() ? result : hx::NoError);
}

hx::ErrorID GenericUpdate::findExistingPackageContent(const SmartPtr<melko::Package>& package)
{
    // Cleared first, so that a package that fails does not leave the path of the one before it in
    // the loop.
    mEntryPath.clear();
    if (!package || !package->mFirstItem)
        return hx::hx_WrongParameter;
    const ItemPathsPtr paths = createItemPaths(*package->mFirstItem);
    // Only the repository: an installed program is never taken from anywhere else.
    if (!liesBelowRoot(paths->localFolder, false))
        return hx::hx_WrongParameter;
    addRepositoryPaths(*paths);
    findMissingItem(*paths);
    if (paths->foundItems.empty())
        return hx::hx_DoesNotExists;
    const std::string path = hx::io::unifyPath(paths->foundItems.front() + paths->localName);
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return hx::hx_DoesNotExists;
    // The check above compared the path as written; this one follows links. It comes after the
    // existence check because a missing file has no canonical path.
    if (!liesBelowRoot(path, true))
        return hx::hx_WrongParameter;
    if (!liesInOwnFolders(path))
        return hx::hx_AccessDenied;
    mEntryPath = path;
    return hx::NoError;
}

void GenericUpdate::updateApps(melko::COMPONENT_ROLE role, const VersionRange& range, const std::string& address,
                               const UpdateCallback& done, const ProgressCallback& progress)
{
    initState();
    getUpdateInfoDoc(
        address,
        [this, role, range, done, progress](const std::string& text) {
            onUpdateInfoForUpdate(text, role, range, done, progress);
        },
        [this, done](hx::ErrorID e) { onFailure(e, done); });
}

void GenericUpdate::onUpdateInfoForUpdate(const std::string& text, melko::COMPONENT_ROLE role,
                                          const VersionRange& range, const UpdateCallback& done,
                                          const ProgressCallback& progress)
{
    hx::ErrorID e = hx::NoError;
    const SmartPtr<melko::Package> package =
        ParseUpdateInfo(text).findPackage(&e, melko::currentOS(), melko::currentFlavour(), role, range);
    // A package that was found goes on whatever code the search left in e.
    updateOrFinishPackage(package ? hx::NoError : e, package, done, progress);
}

void GenericUpdate::updateOrFinishPackage(hx::ErrorID e, const SmartPtr<melko::Package>& package,
                                          const UpdateCallback& done, const ProgressCallback& progress)
{
    if (e != hx::NoError) {
        onFinishUpdate(e, package, done);
        return;
    }
    updatePackage(package, [this, package, done](hx::ErrorID result) { onFinishUpdate(result, package, done); },
                  progress);
}

void GenericUpdate::updatePackage(const SmartPtr<melko::Package>& package, const UpdateCallback& done,
                                  const ProgressCallback& progress)
{
    // A null package passed on with code 0 ends here, so success is never reported without a
    // package.
    if (!package || !package->mFirstItem) {
        done(hx::hx_WrongParameter);
        return;
    }
    const SmartPtr<melko::Item> item = package->mFirstItem;
    const ItemPathsPtr paths = createItemPaths(*item);
    if (!foldersLieBelowRoot(*paths)) {
        done(hx::hx_WrongParameter);
        return;
    }
    addSearchPaths(*paths);
    // The order matters: the searches read the folders added above, and the download is skipped as
    // soon as either an item or an archive was found.
    findMissingItem(*paths);
    findArchiveForMissingItem(*paths);
    downloadMissingArchive(paths, item, done, progress);
}

void GenericUpdate::onFinishUpdate(hx::ErrorID e, const SmartPtr<melko::Package>& package, const UpdateCallback& done)
{
    // Relies on mEntryPath having been set by the placing step just before this callback; the
    // entry's version is read from that file now.
    if (e == hx::NoError)
        addEntry(package);
    ++mFinished;
    done(e);
}

void GenericUpdate::onFailure(hx::ErrorID e, const UpdateCallback& done)
{
    ++mFinished;
    done(e);
}

void GenericUpdate::addEntry(const SmartPtr<melko::Package>& package)
{
    mEntries.push_back(EntryPoint{mEntryPath, version(), package->mStartParams});
}

void GenericUpdate::findPackage(const melko::ProductInfo& product, const UpdatePackageCallback& found,
                                const UpdateCallback& failed)
{
    hx::addLogTiming("UPDATE_COMPONENTS", "", 0,
                     MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - UpdateBase::findPackage");
    getUpdateInfoDoc(
        product.getUpdateInfoLocation(),
        [product, found, failed](const std::string& text) {
            hx::ErrorID e = hx::NoError;
            const SmartPtr<melko::Package> package = ParseUpdateInfo(text).findPackage(&e, product);
            hx::addLogTiming("UPDATE_COMPONENTS", "", 0,
                             MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - stop retrieveUpdateInfo");
            // Without a package, a code of 0 is turned into hx_UpdateInfoNotFound, so the failure
            // callback never receives success from here.
            if (package)
                found(package);
            else
                failed(e != hx::NoError ? e : hx::hx_UpdateInfoNotFound);
        },
        failed);
}

} // namespace service
