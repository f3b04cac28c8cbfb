#include "service/private/GenericUpdate.h"

#include "deflate/Zip.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "tools/StringTools.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <map>
#include <set>

namespace service {

namespace {

bool fits(const melko::VersionInfo& v, const melko::VersionInfo& lowest, const melko::VersionInfo& highest)
{
    return (lowest.isAny() || v.isAny() || !v.less(lowest)) && (highest.isAny() || v.isAny() || !highest.less(v));
}

GenericUpdate::Macros merged(const GenericUpdate::Macros& base, const GenericUpdate::Macros* over)
{
    GenericUpdate::Macros table = base;
    if (over)
        for (const auto& [key, value] : *over)
            table[key] = value;
    return table;
}

// The folder and file parts of a location, each expanded on its own: a macro whose value
// holds "/" stays in the part where it was written.
std::pair<std::string, std::string> resolve(const std::string& location, const GenericUpdate::Macros& macros)
{
    const auto [folder, file] = hx::io::splitPath(hx::io::unifyPath(location));
    return {hx::io::unifyPath(std::replace(folder, macros)), hx::io::unifyPath(std::replace(file, macros))};
}

bool endsWithUpper(const std::string& path, const char* ending)
{
    const size_t length = std::strlen(ending);
    if (path.size() < length)
        return false;
    return QString::fromStdString(path.substr(path.size() - length)).toUpper() == ending;
}

} // namespace

GenericUpdate::GenericUpdate(const std::string& repositoryRoot)
{
    mDefaultMacros[melko::Item::cLocalrepositoryMacro] = repositoryRoot;
}

GenericUpdate::ItemPathsPtr GenericUpdate::createItemPathsFromItem(const melko::Item& item,
                                                                   const melko::Item& installItem, const Macros* extra)
{
    ItemPathsPtr paths(new ItemPaths);
    paths->minVersion = item.minVersion();
    paths->maxVersion = item.maxVersion();
    paths->macros = merged(item.macros(), extra);
    std::tie(paths->localFolder, paths->localName) = resolve(item.local(), paths->macros);
    std::string remoteFile;
    std::tie(paths->remoteFolder, remoteFile) = resolve(item.remote(), paths->macros);
    paths->remoteAddress = paths->remoteFolder + remoteFile;
    paths->remoteName = downloadName(paths->remoteAddress);
    paths->installFolder = resolve(installItem.local(), merged(installItem.macros(), extra)).first;
    if (paths->localName.empty())
        paths->localName = paths->remoteName;
    return paths;
}

GenericUpdate::ItemPathsPtr GenericUpdate::createItemPaths(const melko::Item& item) const
{
    const Macros macros = effectiveMacros();
    return createItemPathsFromItem(item, item, &macros);
}

void GenericUpdate::addLocalSearchPaths(Folders* list)
{
    // The program's folder only: a file planted in the working folder is never taken.
    if (list && !hx::io::Path::mApplicationDirectory.empty())
        list->push_back(hx::io::unifyPath(hx::io::Path::mApplicationDirectory + "/"));
}

void GenericUpdate::addRepositoryPaths(Folders* list, const std::string& folder, const melko::VersionInfo& lowest,
                                       const melko::VersionInfo& highest)
{
    if (!list)
        return;
    const size_t at = folder.find(melko::Item::cVersionMacro);
    if (at == std::string::npos) {
        list->push_front(hx::io::unifyPath(folder));
        return;
    }
    if (!lowest.isValid() || !highest.isValid())
        return;
    const std::string prefix = folder.substr(0, at);
    const std::string suffix = folder.substr(at + std::strlen(melko::Item::cVersionMacro));
    Folders names;
    hx::io::Path listed(prefix);
    if (listed.ListDirectory(names) != hx::NoError)
        return;
    const auto ascending = [](const melko::VersionInfo& a, const melko::VersionInfo& b) { return a.less(b); };
    std::map<melko::VersionInfo, std::string, decltype(ascending)> taken(ascending);
    for (const std::string& name : names) {
        melko::VersionInfo v;
        v.initMin(name);
        if (v.isValid() && fits(v, lowest, highest))
            taken.emplace(v, name);
    }
    for (const auto& [version, name] : taken)
        list->push_front(hx::io::unifyPath(prefix + name + "/" + suffix));
}

void GenericUpdate::addRepositoryPaths(ItemPaths& paths)
{
    addRepositoryPaths(&paths.searchFolders, paths.localFolder, paths.minVersion, paths.maxVersion);
}

void GenericUpdate::addSearchPaths(ItemPaths& paths)
{
    addLocalSearchPaths(&paths.searchFolders);
    addRepositoryPaths(paths);
    removeDuplicates(paths.searchFolders);
}

void GenericUpdate::removeDuplicates(Folders& list)
{
    std::set<std::string> seen;
    Folders kept;
    for (const std::string& text : list)
        if (seen.insert(text).second)
            kept.push_back(text);
    list.swap(kept);
}

void GenericUpdate::findMissingItem(Folders& found, const Folders& search, const std::string& name)
{
    if (name.empty())
        return;
    for (const std::string& folder : search)
        if (QFileInfo(QString::fromStdString(folder + name)).isFile())
            found.push_back(hx::io::unifyPath(QDir(QString::fromStdString(folder)).canonicalPath().toStdString() + "/"));
}

void GenericUpdate::findMissingItem(ItemPaths& paths)
{
    if (!paths.foundItems.empty())
        return;
    findMissingItem(paths.foundItems, paths.searchFolders, paths.localName);
    removeDuplicates(paths.foundItems);
    paths.macros[melko::Item::cVersionMacro] =
        filterItemList(paths.foundItems, paths.localName, paths.minVersion, paths.maxVersion).asString();
}

void GenericUpdate::findArchiveForMissingItem(ItemPaths& paths)
{
    if (!paths.foundItems.empty() || !paths.foundArchives.empty())
        return;
    findMissingItem(paths.foundArchives, paths.searchFolders, paths.remoteName);
    removeDuplicates(paths.foundArchives);
    paths.macros[melko::Item::cVersionMacro] =
        filterItemList(paths.foundArchives, paths.remoteName, paths.minVersion, paths.maxVersion).asString();
}

melko::VersionInfo GenericUpdate::filterItemList(Folders& list, const std::string& name,
                                                 const melko::VersionInfo& lowest, const melko::VersionInfo& highest)
{
    melko::VersionInfo result;
    Folders kept;
    // Backwards, so the result is the version of the first folder kept: the list's order is
    // the priority, not the versions.
    for (auto folder = list.rbegin(); folder != list.rend(); ++folder) {
        const melko::VersionInfo v = tryReadVersion(*folder + name);
        if (v.isValid() && fits(v, lowest, highest)) {
            kept.push_front(*folder);
            result = v;
        }
    }
    list.swap(kept);
    return result;
}

melko::VersionInfo GenericUpdate::tryReadVersion(const std::string& path)
{
    std::string text;
    if (isZipArchive(path)) {
        void* archive = unzOpen(path.c_str());
        text = hx::deflate::getCommentString(archive);
        if (archive)
            unzClose(archive);
    } else if (isExecutable(path)) {
        text = hx::io::getModuleVersion(path);
    }
    melko::VersionInfo version;
    version.initMin(text);
    return version;
}

bool GenericUpdate::isZipArchive(const std::string& path)
{
    return path.size() >= 4 && endsWithUpper(path, ".ZIP");
}

bool GenericUpdate::isExecutable(const std::string& path)
{
    if (path.size() < 4)
        return false;
    for (const char* ending : {".EXE", ".DLL", ".SH"})
        if (endsWithUpper(path, ending))
            return true;
    const QFileInfo file(QString::fromStdString(path));
    return file.isFile() && file.isExecutable();
}

} // namespace service
